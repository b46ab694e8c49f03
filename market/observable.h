#pragma once
// An observable field: a value plus a change flag. Views that build
// incremental replies write a field only while its flag is raised and read
// it through get(), which lowers the flag again. The owner's lock (the
// market's) guards value and flag alike.
#include <utility>

template <typename T>
class pelkObservable {
public:
    pelkObservable() = default;
    explicit pelkObservable(T initial)
        : mValue(std::move(initial))
    {
    }

    // Stores a value that differs from the stored one and raises the flag; a
    // double NaN always differs (it compares unequal to everything).
    void set(const T& value)
    {
        if (!(value == mValue)) {
            mValue = value;
            mChanged = true;
        }
    }

    // Lowers the flag and returns the value.
    const T& get()
    {
        mChanged = false;
        return mValue;
    }

    // Reads without touching the flag.
    const T& peek() const { return mValue; }
    bool changed() const { return mChanged; }

    // Stores directly, leaving the flag as it is.
    void store(const T& value) { mValue = value; }

    // The flag alone, the value untouched: a view that must write the field
    // again raises it; one that consumed it without the getter lowers it.
    void raise() { mChanged = true; }
    void lower() { mChanged = false; }

private:
    T mValue{};
    bool mChanged = false;
};

// Declares a public observable member `name` with the accessors
// set_<name>(value) and get_<name>() that the views and the exchange client
// call; peek and store go through the member itself.
#define PELK_OBSERVABLE(Type, name)                                                                \
    pelkObservable<Type> name;                                                                     \
    void set_##name(const Type& value) { name.set(value); }                                        \
    const Type& get_##name() { return name.get(); }
