#pragma once
// threadOwn<T>(): the calling thread's own T, made at its first call on that thread and destroyed
// when the thread ends, in the order a thread_local T made at that call would be.
//
// A thread_local object sits in the static TLS block of its library, which the C library clears
// for every new thread: a large one is resident in every thread of the process, used or not.
// Here only a pointer sits there, in the initial block, so that a call after the first is one
// load, where a thread_local object of a shared library takes a call and a guard check each time.
//
// There is one object per thread for each T: a caller that wants its own gives it a type of its
// own (a struct local to the function will do). A call from a thread-exit destructor that runs
// after the T's has been destroyed makes a new T, which is then not freed.

#include <utility>

namespace threadown {

template <class T>
struct Slot {
    [[gnu::tls_model("initial-exec")]] static inline thread_local T* object = nullptr;

    [[gnu::noinline]] static T& make() {
        struct Owner {  // frees the thread's object when the thread ends
            ~Owner() { delete std::exchange(object, nullptr); }
        };
        T* made = new T();
        thread_local Owner owner;  // registered after the object is made, as a thread_local T's end would be
        object = made;
        return *made;
    }
};

}  // namespace threadown

template <class T>
inline T& threadOwn() {
    if (T* object = threadown::Slot<T>::object) [[likely]]
        return *object;
    return threadown::Slot<T>::make();
}
