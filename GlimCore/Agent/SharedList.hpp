#pragma once

// An immutable-chunk list for an agent's bounded histories (output entries, turn starts).
//
// The agent store copies an agent into every snapshot it publishes, so copying must not cost
// more for an agent with a long history. Elements are held by std::shared_ptr<const T> in
// chunks of at most 16; chunks are never changed once built, so copies of a list share every
// chunk and every element. A copy costs one pointer copy per chunk (at most 20 for 300
// elements). Appending, dropping the oldest element, dropping the newest and replacing one
// element each rebuild only the one chunk concerned (at most 16 pointer copies), so they cost
// the same whatever the list holds. Every chunk but the first and the last is full; the first
// shrinks as the oldest elements are dropped, the last grows as elements are appended.
//
// Equality compares the elements by value; shared elements are recognised without comparing.

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace glim {

template <class T>
class SharedList {
    using Element = std::shared_ptr<const T>;
    using Chunk = std::vector<Element>;
    using ChunkPointer = std::shared_ptr<const Chunk>;

public:
    static constexpr std::size_t chunkCapacity = 16;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        const_iterator() = default;

        reference operator*() const { return *(*(*chunks_)[chunk_])[offset_]; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            if (++offset_ == (*chunks_)[chunk_]->size()) {
                ++chunk_;
                offset_ = 0;
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator previous = *this;
            ++*this;
            return previous;
        }
        bool operator==(const const_iterator& other) const {
            return chunk_ == other.chunk_ && offset_ == other.offset_;
        }

    private:
        friend class SharedList;
        const_iterator(const std::vector<ChunkPointer>* chunks, std::size_t chunk)
            : chunks_(chunks), chunk_(chunk) {}

        const std::vector<ChunkPointer>* chunks_ = nullptr;
        std::size_t chunk_ = 0;
        std::size_t offset_ = 0;
    };

    SharedList() = default;
    SharedList(std::initializer_list<T> values) {
        for (const T& value : values) pushBack(value);
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const_iterator begin() const { return const_iterator(&chunks_, 0); }
    const_iterator end() const { return const_iterator(&chunks_, chunks_.size()); }

    // The element at `index`, counted from the oldest; `index` must be below size().
    const T& operator[](std::size_t index) const {
        const auto [chunk, offset] = locate(index);
        return *(*chunks_[chunk])[offset];
    }
    const T& front() const { return *chunks_.front()->front(); }
    const T& back() const { return *chunks_.back()->back(); }

    std::vector<T> values() const { return std::vector<T>(begin(), end()); }

    void pushBack(T value) {
        auto element = std::make_shared<const T>(std::move(value));
        if (chunks_.empty() || chunks_.back()->size() == chunkCapacity) {
            auto chunk = std::make_shared<Chunk>();
            chunk->reserve(chunkCapacity);
            chunk->push_back(std::move(element));
            chunks_.push_back(std::move(chunk));
        } else {
            auto chunk = std::make_shared<Chunk>();
            chunk->reserve(chunkCapacity);
            *chunk = *chunks_.back();
            chunk->push_back(std::move(element));
            chunks_.back() = std::move(chunk);
        }
        ++size_;
    }

    // Drops the `count` oldest elements (all of them when there are fewer).
    void dropFront(std::size_t count) {
        while (count > 0 && !chunks_.empty()) {
            const Chunk& first = *chunks_.front();
            if (count >= first.size()) {
                count -= first.size();
                size_ -= first.size();
                chunks_.erase(chunks_.begin());
            } else {
                chunks_.front() = std::make_shared<const Chunk>(
                    first.begin() + static_cast<std::ptrdiff_t>(count), first.end());
                size_ -= count;
                count = 0;
            }
        }
    }

    // Drops the newest element; the list must not be empty.
    void dropBack() {
        const Chunk& last = *chunks_.back();
        if (last.size() == 1) {
            chunks_.pop_back();
        } else {
            chunks_.back() = std::make_shared<const Chunk>(last.begin(), last.end() - 1);
        }
        --size_;
    }

    // Replaces the element at `index`, which must be below size(); the others stay shared.
    void replace(std::size_t index, T value) {
        const auto [chunk, offset] = locate(index);
        auto copy = std::make_shared<Chunk>(*chunks_[chunk]);
        (*copy)[offset] = std::make_shared<const T>(std::move(value));
        chunks_[chunk] = std::move(copy);
    }

    // The index of the newest element that satisfies `predicate`, searching newest first.
    template <class Predicate>
    std::optional<std::size_t> lastIndexWhere(Predicate predicate) const {
        std::size_t index = size_;
        for (auto chunk = chunks_.rbegin(); chunk != chunks_.rend(); ++chunk) {
            for (auto element = (*chunk)->rbegin(); element != (*chunk)->rend(); ++element) {
                --index;
                if (predicate(std::as_const(**element))) return index;
            }
        }
        return std::nullopt;
    }

    bool operator==(const SharedList& other) const {
        if (size_ != other.size_) return false;
        auto left = begin();
        auto right = other.begin();
        for (; left != end(); ++left, ++right) {
            if (&*left != &*right && !(*left == *right)) return false;
        }
        return true;
    }

private:
    std::pair<std::size_t, std::size_t> locate(std::size_t index) const {
        const std::size_t firstSize = chunks_.front()->size();
        if (index < firstSize) return {0, index};
        const std::size_t rest = index - firstSize;
        return {1 + rest / chunkCapacity, rest % chunkCapacity};
    }

    std::vector<ChunkPointer> chunks_;
    std::size_t size_ = 0;
};

}  // namespace glim
