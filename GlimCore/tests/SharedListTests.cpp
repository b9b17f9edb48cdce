#include "GlimCore/Agent/SharedList.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace glim {
namespace {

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
    for (int value = 300; value < 330; ++value) {
        list.pushBack(value);
        model.push_back(value);
        list.dropFront(1);
        model.pop_front();
    }
    check("append and drop oldest");
    list.dropFront(1000);
    model.clear();
    check("drop more than held");
    list.pushBack(7);
    model.push_back(7);
    check("append after emptying");
}

TEST(SharedList, CopiesAreUnaffectedByChangesToTheOriginal) {
    SharedList<std::string> original;
    for (int value = 0; value < 35; ++value) original.pushBack(std::to_string(value));
    const SharedList<std::string> copy = original;
    const std::vector<std::string> before = copy.values();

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
    SharedList<int> list;
    for (int value : range(0, 39)) list.pushBack(value % 10);
    list.dropFront(3);
    EXPECT_EQ(list.lastIndexWhere([](int value) { return value == 4; }), 31u);
    EXPECT_EQ(list.lastIndexWhere([](int value) { return value == 9; }), 36u);
    EXPECT_EQ(list.lastIndexWhere([](int value) { return value == 42; }), std::nullopt);
    EXPECT_EQ(SharedList<int>{}.lastIndexWhere([](int) { return true; }), std::nullopt);
}

}  // namespace
}  // namespace glim
