// Prints the heap bytes given back when the process's first engine context is dropped, then
// the same for a second context made after it; each is made, bound once and dropped.
#include <malloc.h>

#include <cstdio>

#include "platform/gl/Context.h"

namespace {

long long heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
}

// Bytes given back by dropping a context just made; -1 when none can be made.
long long givenBackByOne() {
    Ref<gl::Context> context = gl::Context::create();
    if (!context || !context->makeCurrent()) return -1;
    gl::Context::clearCurrent();
    const long long held = heapInUse();
    context->prepareToBeDeleted();
    context.reset();
    return held - heapInUse();
}

}  // namespace

int main() {
    const long long first = givenBackByOne();
    const long long second = givenBackByOne();
    if (first < 0 || second < 0) return 2;
    std::printf("%lld %lld\n", first, second);
    return 0;
}
