/*
 * Hands out space from one zeroed byte block addressed by offsets, with offset 0 meaning none.
 * init splits the block into a text area growing up from kBase and a units area. allocContext
 * takes single units from the top of the untouched gap between m_loUnit and m_hiUnit. allocUnits
 * rounds a request up to one of 38 size classes and takes it from that class's LIFO free list or
 * from the bottom of the gap. When both are empty, allocUnitsRare merges neighbouring free blocks,
 * splits a larger free block or takes units from just below m_unitsStart, returning 0 when nothing
 * fits.
 */
#include "rar/rar4/ppm_allocator.h"

#include <list>
#include <unordered_map>

namespace tv::rar {

namespace {
constexpr std::uint32_t kPadding = 2 * PpmAllocator::kUnitSize;
} // namespace

PpmAllocator::PpmAllocator()
{
    // Size classes: 1-4 units in steps of 1, then steps of 2, 3 and 4 up to 128.
    std::size_t i = 0;
    std::uint32_t units = 1;
    for (; i < 4; ++i, units += 1)
        m_indexToUnits[i] = static_cast<std::uint8_t>(units);
    // After each loop units has overshot by one step, and the extra increment gives the next run's
    // start, so the classes are 1-4, 6-12, 15-24 and 28-128 units.
    for (units += 1; i < 8; ++i, units += 2)
        m_indexToUnits[i] = static_cast<std::uint8_t>(units);
    for (units += 1; i < 12; ++i, units += 3)
        m_indexToUnits[i] = static_cast<std::uint8_t>(units);
    for (units += 1; i < kIndexes; ++i, units += 4)
        m_indexToUnits[i] = static_cast<std::uint8_t>(units);
    std::size_t index = 0;
    // For n + 1 units this picks the smallest class that holds them: 5 units passes index 3 (4
    // units) and gets index 4 (6 units). One increment per n suffices because consecutive classes
    // differ by at least one unit.
    for (std::uint32_t n = 0; n < 128; ++n) {
        if (m_indexToUnits[index] < n + 1)
            ++index;
        m_unitsToIndex[n] = static_cast<std::uint8_t>(index);
    }
}

void PpmAllocator::start(std::uint32_t size)
{
    // Only the first call or a change of size replaces the block; clearing the model held in it is
    // left to init.
    if (m_size == size && !m_heap.empty())
        return;
    m_size = size;
    // The kBase bytes in front keep offset 0 out of reach, so 0 can end free lists and report
    // failed allocations.
    m_heap.assign(kBase + size + kPadding, 0);
}

void PpmAllocator::init()
{
    m_freeList = {};
    m_glueCount = 0;
    m_text = kBase;
    // Example: size 1 MiB gives size2 = 12 * (1048576 / 8 / 12 * 7) = 917448 bytes of units and
    // size1 = 131128 bytes of text, so m_hiUnit lands exactly on end().
    const std::uint32_t size2 = kUnitSize * (m_size / 8 / kUnitSize * 7);
    const std::uint32_t size1 = m_size - size2;
    m_unitsStart = m_loUnit = m_fakeUnitsStart = kBase + size1;
    m_hiUnit = m_loUnit + size2;
}

void PpmAllocator::insertNode(std::uint32_t offset, std::size_t index)
{
    // The link goes in bytes 4-7, leaving bytes 0-3 for the stamp and size that glueFreeBlocks
    // writes; a list ends at 0.
    set32(offset + 4, m_freeList[index]);
    m_freeList[index] = offset;
}

std::uint32_t PpmAllocator::removeNode(std::size_t index)
{
    // The caller must have checked that the list is not empty.
    const std::uint32_t offset = m_freeList[index];
    m_freeList[index] = get32(offset + 4);
    return offset;
}

void PpmAllocator::splitBlock(std::uint32_t offset, std::size_t oldIndex, std::size_t newIndex)
{
    std::uint32_t diff = m_indexToUnits[oldIndex] - m_indexToUnits[newIndex];
    std::uint32_t p = offset + m_indexToUnits[newIndex] * kUnitSize;
    // The freed tail is one exact class, or the largest smaller class plus a remainder of at most
    // 3 units, which is always a class. Example: 32 units cut to 6 leaves 26, freed as 24 + 2.
    std::size_t i = m_unitsToIndex[diff - 1];
    if (m_indexToUnits[i] != diff) {
        --i;
        insertNode(p, i);
        p += m_indexToUnits[i] * kUnitSize;
        diff -= m_indexToUnits[i];
    }
    insertNode(p, m_unitsToIndex[diff - 1]);
}

void PpmAllocator::glueFreeBlocks()
{
    // Every free block is stamped 0xffff with its size, then runs of adjacent free blocks are
    // merged, and the merged blocks go back into the free lists. The list keeps the order the
    // blocks were gathered in (newest first).
    constexpr std::uint16_t kStamp = 0xffff;
    // A zero byte at m_loUnit stops merging at the untouched gap, whose stale bytes could
    // otherwise read as a stamp.
    if (m_loUnit != m_hiUnit)
        set8(m_loUnit, 0);
    std::list<std::uint32_t> blocks;
    std::unordered_map<std::uint32_t, std::list<std::uint32_t>::iterator> where;
    for (std::size_t i = 0; i < kIndexes; ++i) {
        while (m_freeList[i] != 0) {
            const std::uint32_t p = removeNode(i);
            blocks.push_front(p);
            where[p] = blocks.begin();
            set16(p, kStamp);
            set16(p + 2, m_indexToUnits[i]);
        }
    }
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        const std::uint32_t p = *it;
        for (;;) {
            const std::uint32_t next = p + get16(p + 2) * kUnitSize;
            // A run ends at end(), at an unstamped neighbour, at a stamped one that is not a
            // gathered free block, or when the sum would overflow the 16-bit size field.
            if (next >= end() || get16(next) != kStamp)
                break;
            const auto found = where.find(next);
            if (found == where.end() || found->second == it
                || get16(p + 2) + get16(next + 2) >= 0x10000)
                break;
            set16(p + 2, static_cast<std::uint16_t>(get16(p + 2) + get16(next + 2)));
            // The absorbed block leaves both the list and the map, so it is neither visited later
            // nor reinserted.
            blocks.erase(found->second);
            where.erase(found);
        }
    }
    for (std::uint32_t p : blocks) {
        std::uint32_t units = get16(p + 2);
        // Runs over 128 units go back in 128-unit pieces; a remainder that is not a class size is
        // split. Example: 135 units gives 128, then 7 as a 6-unit block plus 1 unit at its end.
        for (; units > 128; units -= 128, p += 128 * kUnitSize)
            insertNode(p, kIndexes - 1);
        std::size_t i = m_unitsToIndex[units - 1];
        if (m_indexToUnits[i] != units) {
            const std::uint32_t k = units - m_indexToUnits[--i];
            insertNode(p + (units - k) * kUnitSize, k - 1);
        }
        insertNode(p, i);
    }
}

std::uint32_t PpmAllocator::allocUnitsRare(std::size_t index)
{
    // Gluing runs on the first rare call after init and again once the counter, set to 255 here,
    // has been lowered back to 0 by searches that find no larger free block.
    if (m_glueCount == 0) {
        m_glueCount = 255;
        glueFreeBlocks();
        if (m_freeList[index] != 0)
            return removeNode(index);
    }
    std::size_t i = index;
    do {
        if (++i == kIndexes) {
            --m_glueCount;
            const std::uint32_t bytes = m_indexToUnits[index] * kUnitSize;
            // The fallback moves m_unitsStart down into the text area; the strict comparison keeps
            // it above m_text, and 0 reports that memory is exhausted.
            if (m_fakeUnitsStart - m_text > bytes) {
                m_fakeUnitsStart -= bytes;
                m_unitsStart -= bytes;
                return m_unitsStart;
            }
            return 0;
        }
    } while (m_freeList[i] == 0);
    const std::uint32_t block = removeNode(i);
    splitBlock(block, i, index);
    return block;
}

std::uint32_t PpmAllocator::allocContext()
{
    // Context units come from the top of the gap downwards while allocUnits grows its bottom
    // upwards, so both share it until they meet.
    if (m_hiUnit != m_loUnit)
        return m_hiUnit -= kUnitSize;
    if (m_freeList[0] != 0)
        return removeNode(0);
    return allocUnitsRare(0);
}

std::uint32_t PpmAllocator::allocUnits(std::uint32_t units)
{
    // units must be 1 to 128; the block taken from the gap is the full class size, not the
    // request.
    const std::size_t index = m_unitsToIndex[units - 1];
    if (m_freeList[index] != 0)
        return removeNode(index);
    const std::uint32_t block = m_loUnit;
    const std::uint32_t bytes = m_indexToUnits[index] * kUnitSize;
    if (m_hiUnit - m_loUnit >= bytes) {
        m_loUnit += bytes;
        return block;
    }
    return allocUnitsRare(index);
}

std::uint32_t PpmAllocator::expandUnits(std::uint32_t offset, std::uint32_t oldUnits)
{
    const std::size_t i0 = m_unitsToIndex[oldUnits - 1];
    const std::size_t i1 = m_unitsToIndex[oldUnits];
    // Both counts fall in one class, so the block already has room for one more unit. On failure
    // below, 0 comes back and the old block stays allocated.
    if (i0 == i1)
        return offset;
    const std::uint32_t moved = allocUnits(oldUnits + 1);
    if (moved != 0) {
        std::memmove(at(moved), at(offset), oldUnits * kUnitSize);
        insertNode(offset, i0);
    }
    return moved;
}

std::uint32_t PpmAllocator::shrinkUnits(std::uint32_t offset, std::uint32_t oldUnits,
                                        std::uint32_t newUnits)
{
    const std::size_t i0 = m_unitsToIndex[oldUnits - 1];
    const std::size_t i1 = m_unitsToIndex[newUnits - 1];
    if (i0 == i1)
        return offset;
    // A free block of the smaller class is preferred: the data move there and the old block is
    // freed whole; otherwise the block is trimmed in place.
    if (m_freeList[i1] != 0) {
        const std::uint32_t moved = removeNode(i1);
        std::memmove(at(moved), at(offset), newUnits * kUnitSize);
        insertNode(offset, i0);
        return moved;
    }
    splitBlock(offset, i0, i1);
    return offset;
}

void PpmAllocator::freeUnits(std::uint32_t offset, std::uint32_t units)
{
    insertNode(offset, m_unitsToIndex[units - 1]);
}

bool PpmAllocator::pushText(std::uint8_t symbol)
{
    m_heap[m_text++] = symbol;
    // False once the text reaches the units area; updateModel then restarts the model.
    return m_text < m_unitsStart;
}

} // namespace tv::rar
