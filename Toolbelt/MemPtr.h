#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace toolbelt {

// The size a packed record takes in a kernel buffer. C++ `sizeof` includes tail padding (it is
// the stride); a record whose packed size is smaller specialises this, e.g.
//   template <> inline constexpr std::int64_t toolbelt::packedSize<Entry> = 12;
template <class T> inline constexpr std::int64_t packedSize = static_cast<std::int64_t>(sizeof(T));

// A cursor over a raw block of bytes, for reading and packing records exchanged with the
// kernel. It neither owns nor measures the block: keeping every access inside it is the
// caller's duty. A value: copies walk the same bytes independently.
struct MemPtr {
    const std::uint8_t* address = nullptr;
    // Size of the value last read with `valueAs` or handed out with `pointerTo`; 0 after a move.
    std::int64_t sizeOfLastValueAsType = 0;
    // Bytes handed out with `pointerTo` since the cursor was made, plus the starting count.
    std::int64_t countOfBytesWritten = 0;

    explicit MemPtr(const void* pointer, std::int64_t countOfBytesWritten = 0)
        : address(static_cast<const std::uint8_t*>(pointer))
        , countOfBytesWritten(countOfBytesWritten)
    {
    }

    // A cursor at the same place with the same count but no last value (a plain copy keeps it).
    static MemPtr fromCursor(const MemPtr& other)
    {
        return MemPtr(other.address, other.countOfBytesWritten);
    }

    // A block from the system allocator, not cleared; nullptr when the allocation fails.
    static void* alloc(std::int64_t size);
    // A cursor at a new zero-filled block; a failed allocation throws std::bad_alloc like any
    // other allocation of the program.
    static MemPtr calloc(std::int64_t size);
    // Returns a block from `alloc` or `calloc`; nullptr is ignored.
    static void free(void* block);

    // A bytewise copy of the T at `address`, so `address` need not be aligned for T.
    template <class T> T valueAs()
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain values can be read bytewise");
        static_assert(packedSize<T> <= static_cast<std::int64_t>(sizeof(T)));
        T value {};
        std::memcpy(&value, address, static_cast<std::size_t>(packedSize<T>));
        sizeOfLastValueAsType = packedSize<T>;
        return value;
    }

    // `address` as a T to write through; counts the T as written.
    template <class T> T* pointerTo()
    {
        sizeOfLastValueAsType = packedSize<T>;
        countOfBytesWritten += packedSize<T>;
        return reinterpret_cast<T*>(const_cast<std::uint8_t*>(address));
    }

    // The cursor moved past the last value read or handed out.
    MemPtr advance() const { return advance(sizeOfLastValueAsType); }
    MemPtr advance(std::int64_t by) const { return MemPtr(address + by, countOfBytesWritten); }
    template <class T> MemPtr advanceBySizeOfType() const { return advance(packedSize<T>); }

    // The size of T, in the integer type that the length fields of kernel records use.
    template <class T, class Result = std::int64_t> static constexpr Result sizeOf()
    {
        static_assert(std::is_integral_v<Result>);
        return static_cast<Result>(packedSize<T>);
    }

    std::int64_t bytesWrittenSinceInitialInit() const { return countOfBytesWritten; }
    void* asUnsafeMutableRawPointer() const { return const_cast<std::uint8_t*>(address); }
};

} // namespace toolbelt
