/*
 * Checks a cursor that walks raw memory, reading or writing packed values one after another.
 * Reading a value or asking for a typed pointer records that type's size in the cursor, and a
 * plain advance() returns a cursor moved by that size with the record cleared. Typed pointers also
 * add to a count of bytes written, while reads and explicit moves leave it alone. Since advancing
 * returns a new cursor, the tests assign the result back.
 */
#include "Toolbelt/MemPtr.h"

#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

using toolbelt::MemPtr;

namespace {

struct TwoInts {
    std::int32_t a;
    std::int32_t b;
};

// 12 bytes when packed, 16 as a C++ object (tail padding).
struct Padded {
    std::int64_t big;
    std::int32_t small;
};

} // namespace

// Overrides the size the cursor uses for this type; sizeof would give 16. The specialisation has
// to come before the first use that would instantiate the general template.
template <> inline constexpr std::int64_t toolbelt::packedSize<Padded> = 12;

TEST(MemPtr, StartsWithCountsGiven)
{
    std::uint8_t block[16] {};
    MemPtr fresh(block);
    EXPECT_EQ(fresh.address, block);
    EXPECT_EQ(fresh.sizeOfLastValueAsType, 0);
    EXPECT_EQ(fresh.bytesWrittenSinceInitialInit(), 0);
    // The count can start above zero, as for a block whose first 12 bytes are already filled.
    EXPECT_EQ(MemPtr(block, 12).bytesWrittenSinceInitialInit(), 12);
}

TEST(MemPtr, ReadsRecordFieldByField)
{
    std::vector<std::uint8_t> block(64);
    const std::int32_t first = -7;
    const timespec time { 1700000000, 42 };
    const std::uint64_t wide = 0x1122334455667788ULL;
    std::memcpy(block.data(), &first, 4);
    // Offset 4 is misaligned for the 8-byte fields of timespec, so the value is copied in, and the
    // cursor has to read it without assuming alignment.
    std::memcpy(block.data() + 4, &time, sizeof time);
    std::memcpy(block.data() + 4 + sizeof time + 3, &wide, 8); // deliberately unaligned

    MemPtr cursor(block.data());
    EXPECT_EQ(cursor.valueAs<std::int32_t>(), -7);
    EXPECT_EQ(cursor.sizeOfLastValueAsType, 4);
    cursor = cursor.advance();
    EXPECT_EQ(cursor.address, block.data() + 4);
    const auto read = cursor.valueAs<timespec>();
    EXPECT_EQ(read.tv_sec, 1700000000);
    EXPECT_EQ(read.tv_nsec, 42);
    cursor = cursor.advance();
    EXPECT_EQ(cursor.address, block.data() + 20);
    // An explicit distance skips bytes that hold no value: 4 + 16 + 3 puts the cursor at offset
    // 23.
    cursor = cursor.advance(3);
    EXPECT_NE(reinterpret_cast<std::uintptr_t>(cursor.address) % 8, 0u);
    EXPECT_EQ(cursor.valueAs<std::uint64_t>(), wide);
}

TEST(MemPtr, MovesWithoutALastValueStayPut)
{
    std::uint8_t block[8] {};
    MemPtr cursor(block);
    // The result is dropped on purpose: the read matters here for the size it records.
    cursor.valueAs<std::int32_t>();
    cursor = cursor.advance();
    EXPECT_EQ(cursor.sizeOfLastValueAsType, 0);
    EXPECT_EQ(cursor.advance().address, block + 4);
    EXPECT_EQ(cursor.advance(0).address, block + 4);

    MemPtr read(block);
    read.valueAs<std::int64_t>();
    // A plain copy keeps the recorded size of 8 and can still advance, whereas fromCursor() clears
    // it, so the rewrapped cursor stays where it is.
    const MemPtr plainCopy = read;
    EXPECT_EQ(plainCopy.advance().address, block + 8);
    const MemPtr rewrapped = MemPtr::fromCursor(read);
    EXPECT_EQ(rewrapped.sizeOfLastValueAsType, 0);
    EXPECT_EQ(rewrapped.advance().address, block);
}

TEST(MemPtr, PacksBlockAndCountsHandedOutBytes)
{
    MemPtr cursor = MemPtr::calloc(32);
    // Kept because the cursor moves on, and free() needs the address the block began at.
    void* const start = cursor.asUnsafeMutableRawPointer();
    EXPECT_EQ(cursor.valueAs<std::uint64_t>(), 0u); // zero-filled
    *cursor.pointerTo<std::int32_t>() = 5;
    cursor = cursor.advance();
    // The 8-byte read above is not counted, and its recorded size was replaced by the 4 of the
    // later pointerTo(), so both the move and the count are 4.
    EXPECT_EQ(cursor.bytesWrittenSinceInitialInit(), 4);
    *cursor.pointerTo<TwoInts>() = { 1, 2 };
    cursor = cursor.advance();
    EXPECT_EQ(cursor.bytesWrittenSinceInitialInit(), 12);

    // Bytes copied in directly are the writer's to count.
    std::memcpy(cursor.asUnsafeMutableRawPointer(), "ab", 2);
    // Moves 2 + 2 bytes from offset 12 to 16, while the count stays at 4 + 8 = 12.
    cursor = cursor.advance(2).advanceBySizeOfType<std::int16_t>();
    EXPECT_EQ(cursor.bytesWrittenSinceInitialInit(), 12);
    EXPECT_EQ(cursor.address, static_cast<std::uint8_t*>(start) + 16);

    MemPtr check(start);
    EXPECT_EQ(check.valueAs<std::int32_t>(), 5);
    check = check.advance();
    EXPECT_EQ(check.valueAs<TwoInts>().b, 2);
    MemPtr::free(start);
}

TEST(MemPtr, SizesUsePackedSizeNotStride)
{
    EXPECT_EQ(MemPtr::sizeOf<TwoInts>(), 8);
    // The second type argument selects the type of the result, not what is measured.
    EXPECT_EQ((MemPtr::sizeOf<TwoInts, std::int32_t>()), 8);
    EXPECT_EQ((MemPtr::sizeOf<TwoInts, std::uint32_t>()), 8u);
    EXPECT_EQ(MemPtr::sizeOf<timespec>(), 16);
    EXPECT_EQ(MemPtr::sizeOf<Padded>(), 12);

    // A packed 12-byte record read from the end of a block touches only its 12 bytes.
    std::uint8_t block[12];
    const std::int64_t big = 99;
    const std::int32_t small = 3;
    std::memcpy(block, &big, 8);
    std::memcpy(block + 8, &small, 4);
    MemPtr cursor(block);
    // Copying sizeof(Padded) bytes here would read 4 bytes past the end of the array.
    const Padded value = cursor.valueAs<Padded>();
    EXPECT_EQ(value.big, 99);
    EXPECT_EQ(value.small, 3);
    EXPECT_EQ(cursor.advance().address, block + 12);
}

TEST(MemPtr, AllocAndFree)
{
    MemPtr::free(nullptr);
    EXPECT_EQ(MemPtr::alloc(-1), nullptr);
    // A size of zero still yields a real pointer, which has to be freed like any other.
    void* block = MemPtr::alloc(0);
    EXPECT_NE(block, nullptr);
    MemPtr::free(block);
}
