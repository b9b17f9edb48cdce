/*
 * Checks a list whose copies may share storage against standard containers given the same
 * operations. Scripted and random appends, drops at both ends and replacements are mirrored in a
 * deque, and copies taken along the way must keep their old values. The keyed search uses a key
 * that several values have in common, so both key and predicate matter.
 */
#include "GlimCore/Agent/SharedList.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

namespace glim {
namespace {

// A key with collisions, so that searches must still check the predicate.
struct ModuloSeven {
    // 0, 7 and -7 share key 0. The random walk stores values from -2999 to 2999, so the negation
    // cannot overflow.
    std::size_t operator()(int value) const {
        return static_cast<std::size_t>(value < 0 ? -value : value) % 7;
    }
};
using KeyedList = SharedList<int, ModuloSeven>;

template <class Target>
std::optional<std::size_t> lastIndexOf(const KeyedList& list, Target target) {
    // Key and predicate must describe the same target, since an element under another key is not
    // found.
    return list.lastIndexWhere(ModuloSeven{}(target), [&](int value) { return value == target; });
}

// Both ends are included; a first above last gives an empty vector.
std::vector<int> range(int first, int last) {
    std::vector<int> values;
    for (int value = first; value <= last; ++value) values.push_back(value);
    return values;
}

// Every operation is checked against a plain deque across chunk boundaries, so the index
// arithmetic over a partial first chunk, full middle chunks and a partial last chunk is covered.
TEST(SharedList, BehavesLikeADequeAcrossChunkBoundaries) {
    SharedList<int> list;
    std::deque<int> model;
    const auto check = [&](const char* step) {
        // Leaves the lambda on a size mismatch, before the loop could index past the list's end.
        ASSERT_EQ(list.size(), model.size()) << step;
        EXPECT_EQ(list.values(), std::vector<int>(model.begin(), model.end())) << step;
        for (std::size_t index = 0; index < model.size(); ++index)
            EXPECT_EQ(list[index], model[index]) << step;
        if (!model.empty()) {
            EXPECT_EQ(list.front(), model.front()) << step;
            EXPECT_EQ(list.back(), model.back()) << step;
        }
    };
    for (int value = 0; value < 40; ++value) {
        list.pushBack(value);
        model.push_back(value);
    }
    check("append 40");
    list.dropFront(5);
    model.erase(model.begin(), model.begin() + 5);
    check("drop inside the first chunk");
    // 5 + 11 = 16 values are gone, leaving 16 to 39 at indexes 0 to 23.
    list.dropFront(11);
    model.erase(model.begin(), model.begin() + 11);
    check("drop to the chunk's end");
    list.replace(0, 100);
    list.replace(17, 117);
    list.replace(list.size() - 1, 199);
    model[0] = 100;
    model[17] = 117;
    model.back() = 199;
    check("replace in first, middle and last chunks");
    for (int count = 0; count < 9; ++count) {
        list.dropBack();
        model.pop_back();
    }
    check("drop newest across a chunk boundary");
    // Starts with 24 - 9 = 15 values. Appending before dropping keeps the size at 15 or 16 while
    // all the old values are pushed out.
    for (int value = 300; value < 330; ++value) {
        list.pushBack(value);
        model.push_back(value);
        list.dropFront(1);
        model.pop_front();
    }
    check("append and drop oldest");
    // Only 15 values are held, so a count beyond the size must simply empty the list.
    list.dropFront(1000);
    model.clear();
    check("drop more than held");
    list.pushBack(7);
    model.push_back(7);
    check("append after emptying");
}

// A fixed-seed walk of mixed operations, with copies kept along the way that must not change.
TEST(SharedList, RandomOperationsMatchADeque) {
    // The standard fixes this generator's sequence for a given seed, so a failing step can be
    // reproduced.
    std::mt19937 random(7);
    KeyedList list;
    std::deque<int> model;
    std::vector<std::pair<KeyedList, std::vector<int>>> copies;
    for (int step = 0; step < 3000; ++step) {
        const unsigned choice = random() % 10;
        // An empty model forces an append, which keeps pop_back and the remainder by size from
        // running on nothing.
        if (choice < 5 || model.empty()) {
            list.pushBack(step);
            model.push_back(step);
        } else if (choice < 7) {
            const std::size_t count = random() % 20;
            // The list accepts a count above its size, but erase on the model has to be capped.
            list.dropFront(count);
            model.erase(model.begin(),
                        model.begin() + static_cast<std::ptrdiff_t>(std::min(count, model.size())));
        } else if (choice < 8) {
            list.dropBack();
            model.pop_back();
        } else {
            const std::size_t index = random() % model.size();
            list.replace(index, -step);
            model[index] = -step;
        }
        ASSERT_EQ(list.values(), std::vector<int>(model.begin(), model.end())) << "step " << step;
        if (!model.empty()) {
            const std::size_t index = random() % model.size();
            ASSERT_EQ(list[index], model[index]) << "step " << step;
            // A step stores at most one value, either step or -step, so no value occurs twice and
            // the last index is exactly the chosen one.
            ASSERT_EQ(lastIndexOf(list, model[index]), index);
        }
        // Taken at steps 0, 100 and so on to 2900, and compared only after the whole walk.
        if (step % 100 == 0) copies.emplace_back(list, list.values());
    }
    for (const auto& [copy, values] : copies) EXPECT_EQ(copy.values(), values);
}

TEST(SharedList, CopiesAreUnaffectedByChangesToTheOriginal) {
    SharedList<std::string> original;
    for (int value = 0; value < 35; ++value) original.pushBack(std::to_string(value));
    const SharedList<std::string> copy = original;
    const std::vector<std::string> before = copy.values();

    // The drop of 20 removes this element from the original again, so a write that leaked into
    // shared storage would show only in the copy.
    original.replace(3, "changed");
    original.pushBack("new");
    original.dropFront(20);
    original.dropBack();
    original.dropBack();

    EXPECT_EQ(copy.values(), before);
    EXPECT_NE(copy, original);
}

TEST(SharedList, EqualityComparesValuesNotSharing) {
    SharedList<std::string> built;
    // The extra x is dropped again, so the two lists reach the same values by different routes.
    for (const char* text : {"x", "a", "b", "c"}) built.pushBack(text);
    built.dropFront(1);
    const SharedList<std::string> literal{"a", "b", "c"};
    EXPECT_EQ(built, literal);

    SharedList<std::string> changed = literal;
    changed.replace(1, "B");
    EXPECT_NE(changed, literal);
    changed.replace(1, "b");
    EXPECT_EQ(changed, literal);

    EXPECT_NE(literal, (SharedList<std::string>{"a", "b"}));
    EXPECT_EQ(SharedList<std::string>{}, SharedList<std::string>{});
}

TEST(SharedList, LastIndexWhereSearchesNewestFirst) {
    KeyedList list;
    for (int value : range(0, 39)) list.pushBack(value % 10);
    // Index i now holds (i + 3) % 10, up to index 36, so the last 4 is at 31 and the last 9 at 36.
    list.dropFront(3);
    EXPECT_EQ(lastIndexOf(list, 4), 31u);
    EXPECT_EQ(lastIndexOf(list, 9), 36u);
    EXPECT_EQ(lastIndexOf(list, 42), std::nullopt) << "same key as 0, which is held";
    EXPECT_EQ(lastIndexOf(KeyedList{}, 0), std::nullopt);
    // 1 is held, but under key 1, so a search with key 4 must not return it.
    EXPECT_EQ(list.lastIndexWhere(ModuloSeven{}(4), [](int value) { return value == 1; }), std::nullopt)
        << "a held element under another key is not found";
}

}  // namespace
}  // namespace glim
