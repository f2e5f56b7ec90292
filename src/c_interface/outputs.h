#pragma once

// Outputs in library memory: each output structure's contents in one block, laid out by one
// piece of code per structure, whether the structure is a function's output or a part of an
// item of a session call's list; handed to the caller only once every output of the call is
// made, and freed by the library.

#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tessal/TessalDataAPI.h"
#include "tessal/tessal_c.h"

namespace tessal::c_interface {

// One allocation holding a whole output: parts are carved from it in order, each aligned
// for what it holds. The first pass (no memory) only adds up the size; the second fills.
class Block {
public:
    template <class T>
    T* take(size_t count) {
        used_ = (used_ + alignof(T) - 1) / alignof(T) * alignof(T);
        T* part = memory_ != nullptr ? reinterpret_cast<T*>(memory_ + used_) : nullptr;
        used_ += count * sizeof(T);
        return part;
    }
    // Whether this is the filling pass: parts are written only then.
    bool filling() const { return filling_; }
    // Ends the sizing pass: allocates what it added up (throws std::bad_alloc), or nothing
    // for an empty output.
    void allocate() {
        if (used_ != 0) memory_ = static_cast<char*>(::operator new(used_));
        used_ = 0;
        filling_ = true;
    }
    void* release() { return std::exchange(memory_, nullptr); }
    ~Block() { ::operator delete(memory_); }

private:
    char* memory_ = nullptr;
    size_t used_ = 0;
    bool filling_ = false;
};

// An output made in library memory, given to the caller's structure only by commit(), so
// that every output of a call is made before any is handed over.
template <class Out>
class Prepared {
public:
    explicit Prepared(Out* out) : out_(out), made_() {}
    Out& made() { return made_; }
    Block& block() { return block_; }
    void commit() noexcept {
        ::operator delete(out_->storage);  // the library's earlier result; never the caller's
        made_.storage = block_.release();
        *out_ = made_;
    }

private:
    Out* out_;
    Out made_;
    Block block_;
};

// Lays `fill` out twice: once to size the block, once to fill it.
template <class Out, class Fill>
void lay(Prepared<Out>& prepared, Fill fill) {
    fill(prepared.block(), prepared.made());
    prepared.block().allocate();
    fill(prepared.block(), prepared.made());
}

// Each structure's contents, laid into `block`; `made` is written only in the filling pass,
// with no storage of its own (a function's output gets its storage when committed).
void layOut(Block& block, tessal_numbers& made, const std::vector<double>& in);
void layOut(Block& block, tessal_dates& made, const std::vector<Date>& in);
void layOut(Block& block, tessal_number_rows& made, const std::vector<std::vector<double>>& in);
void layOut(Block& block, tessal_text_rows& made, const std::vector<std::vector<std::string>>& in);
void layOut(Block& block, tessal_string& made, const std::string& in);

// A function's output: the structure alone in its block.
template <class Out, class In>
void makeOutput(Prepared<Out>& out, const In& in) {
    lay(out, [&](Block& block, Out& made) { layOut(block, made, in); });
}

// Lays out a list of per-code results: the items, then each item's parts, in one block.
// `fillItem` writes the item's fields and lays its parts; in the sizing pass it is given a
// scratch item.
template <class List, class Result, class FillItem>
void makeList(Prepared<List>& out, const std::vector<Result>& in, FillItem fillItem) {
    using Item = std::remove_pointer_t<decltype(List::items)>;
    lay(out, [&](Block& block, List& made) {
        Item* items = block.template take<Item>(in.size());
        for (size_t i = 0; i < in.size(); ++i) {
            Item scratch{};
            fillItem(block, block.filling() ? items[i] : scratch, in[i]);
        }
        if (block.filling()) {
            made.items = items;
            made.count = in.size();
        }
    });
}

// Frees what the library allocated for `out` and empties it; a structure the library never
// filled (no storage) is the caller's own and stays as it is.
template <class Structure>
void freeOutput(Structure* out) {
    if (out == nullptr || out->storage == nullptr) return;
    ::operator delete(out->storage);
    *out = Structure();
}

}  // namespace tessal::c_interface
