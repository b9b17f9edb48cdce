#pragma once

// An immutable-chunk list for an agent's bounded histories (output entries, turn starts).
//
// The agent store copies an agent into every snapshot it publishes, so copying must not cost
// more for an agent with a long history. Elements are held by std::shared_ptr<const T> in
// chunks of 16; a chunk is never changed once built, so copies of a list share every chunk and
// every element, and a copy costs one pointer copy per chunk (at most 20 for 300 elements).
// Appending, dropping the newest and replacing one element rebuild only the one chunk
// concerned (at most 16 pointer copies); dropping the oldest only moves the start past them.
// So a full list that appends one and drops its oldest costs the same whatever it holds.
// Every chunk but the last is full; the elements dropped from the front of the first chunk
// stay allocated until the whole chunk is dropped (at most 15 per list).
//
// Each element is stored with a search key computed once by KeyOf (for output entries, a hash of
// the stream identifier), and each chunk with a 64-bit summary of its keys, so a search for a
// key skips most chunks and compares integers before it looks at an element.
//
// Equality compares the elements by value; shared elements are recognised without comparing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace glim {

// The key of an element list that is never searched by key.
struct NoSearchKey {
    template <class T>
    std::size_t operator()(const T&) const {
        return 0;
    }
};

template <class T, class KeyOf = NoSearchKey>
class SharedList {
    struct Element {
        std::shared_ptr<const T> value;
        std::size_t key = 0;
    };
    struct Chunk {
        std::vector<Element> elements;
        std::uint64_t keyBits = 0;  // bit key % 64 of every element's key, to skip chunks in searches
    };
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

        reference operator*() const { return *(*chunks_)[chunk_]->elements[offset_].value; }
        pointer operator->() const { return &**this; }
        const_iterator& operator++() {
            if (++offset_ == (*chunks_)[chunk_]->elements.size()) {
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
        const_iterator(const std::vector<ChunkPointer>* chunks, std::size_t chunk, std::size_t offset)
            : chunks_(chunks), chunk_(chunk), offset_(offset) {}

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

    const_iterator begin() const { return const_iterator(&chunks_, 0, head_); }
    const_iterator end() const { return const_iterator(&chunks_, chunks_.size(), 0); }

    // The element at `index`, counted from the oldest; `index` must be below size().
    const T& operator[](std::size_t index) const {
        const auto [chunk, offset] = locate(index);
        return *chunks_[chunk]->elements[offset].value;
    }
    const T& front() const { return *chunks_.front()->elements[head_].value; }
    const T& back() const { return *chunks_.back()->elements.back().value; }

    std::vector<T> values() const { return std::vector<T>(begin(), end()); }

    void pushBack(T value) {
        std::vector<Element> elements;
        elements.reserve(chunkCapacity);
        const bool startsChunk = chunks_.empty() || chunks_.back()->elements.size() == chunkCapacity;
        if (!startsChunk) elements = chunks_.back()->elements;
        elements.push_back(makeElement(std::move(value)));
        if (startsChunk) {
            chunks_.push_back(makeChunk(std::move(elements)));
        } else {
            chunks_.back() = makeChunk(std::move(elements));
        }
        ++size_;
    }

    // Drops the `count` oldest elements (all of them when there are fewer).
    void dropFront(std::size_t count) {
        count = std::min(count, size_);
        size_ -= count;
        if (size_ == 0) {
            clear();
            return;
        }
        head_ += count;
        chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(head_ / chunkCapacity));
        head_ %= chunkCapacity;
    }

    // Drops the newest element; the list must not be empty.
    void dropBack() {
        if (--size_ == 0) {
            clear();
            return;
        }
        const std::vector<Element>& last = chunks_.back()->elements;
        if (last.size() == 1) {
            chunks_.pop_back();
        } else {
            chunks_.back() = makeChunk(std::vector<Element>(last.begin(), last.end() - 1));
        }
    }

    // Replaces the element at `index`, which must be below size(); the others stay shared.
    void replace(std::size_t index, T value) {
        const auto [chunk, offset] = locate(index);
        std::vector<Element> elements = chunks_[chunk]->elements;
        elements[offset] = makeElement(std::move(value));
        chunks_[chunk] = makeChunk(std::move(elements));
    }

    // The index of the newest element whose key is `key` and that satisfies `predicate`.
    template <class Predicate>
    std::optional<std::size_t> lastIndexWhere(std::size_t key, Predicate predicate) const {
        std::size_t index = size_;
        for (std::size_t chunk = chunks_.size(); chunk-- > 0;) {
            const std::vector<Element>& elements = chunks_[chunk]->elements;
            const std::size_t first = chunk == 0 ? head_ : 0;
            if ((chunks_[chunk]->keyBits & keyBit(key)) == 0) {
                index -= elements.size() - first;
                continue;
            }
            for (std::size_t offset = elements.size(); offset-- > first;) {
                --index;
                const Element& element = elements[offset];
                if (element.key == key && predicate(std::as_const(*element.value))) return index;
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
    static Element makeElement(T value) {
        const std::size_t key = KeyOf{}(std::as_const(value));
        return Element{std::make_shared<const T>(std::move(value)), key};
    }

    static std::uint64_t keyBit(std::size_t key) { return std::uint64_t{1} << (key % 64); }

    static ChunkPointer makeChunk(std::vector<Element> elements) {
        std::uint64_t keyBits = 0;
        for (const Element& element : elements) keyBits |= keyBit(element.key);
        return std::make_shared<const Chunk>(Chunk{std::move(elements), keyBits});
    }

    std::pair<std::size_t, std::size_t> locate(std::size_t index) const {
        const std::size_t position = head_ + index;
        return {position / chunkCapacity, position % chunkCapacity};
    }

    void clear() {
        chunks_.clear();
        head_ = 0;
        size_ = 0;
    }

    std::vector<ChunkPointer> chunks_;
    std::size_t head_ = 0;  // elements dropped from the front of the first chunk
    std::size_t size_ = 0;
};

}  // namespace glim
