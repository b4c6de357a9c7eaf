#pragma once

// The memory of the PPMd (variant H) model: one block, split into a text area growing upwards
// and 12-byte units handed out in 38 size classes. Units are addressed by offsets into the
// block, so every reference stays inside it. The model restarts when this memory runs out, so
// the allocation order follows the compressor's exactly: both sides must run out at the same
// point.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tv::rar {

class PpmAllocator
{
public:
    static constexpr std::uint32_t kUnitSize = 12;
    static constexpr std::size_t kIndexes = 38;
    static constexpr std::uint32_t kBase = kUnitSize; // offset of the block's first byte

    PpmAllocator();

    // Reserves size bytes (a fresh model); keeps the block when the size is unchanged.
    void start(std::uint32_t size);
    bool started() const { return !m_heap.empty(); }
    // Forgets every allocation.
    void init();

    std::uint32_t allocContext();
    std::uint32_t allocUnits(std::uint32_t units);
    std::uint32_t expandUnits(std::uint32_t offset, std::uint32_t oldUnits);
    std::uint32_t shrinkUnits(std::uint32_t offset, std::uint32_t oldUnits, std::uint32_t newUnits);
    void freeUnits(std::uint32_t offset, std::uint32_t units);

    // The text area: symbols of the model's raw successors.
    std::uint32_t text() const { return m_text; }
    bool pushText(std::uint8_t symbol); // false when the text area is full
    void popText() { --m_text; }
    std::uint32_t unitsStart() const { return m_unitsStart; }
    std::uint32_t end() const { return kBase + m_size; }

    std::uint8_t *at(std::uint32_t offset) { return m_heap.data() + offset; }
    std::uint8_t get8(std::uint32_t offset) const { return m_heap[offset]; }
    void set8(std::uint32_t offset, std::uint8_t v) { m_heap[offset] = v; }
    std::uint16_t get16(std::uint32_t offset) const
    {
        std::uint16_t v;
        std::memcpy(&v, &m_heap[offset], 2);
        return v;
    }
    void set16(std::uint32_t offset, std::uint16_t v) { std::memcpy(&m_heap[offset], &v, 2); }
    std::uint32_t get32(std::uint32_t offset) const
    {
        std::uint32_t v;
        std::memcpy(&v, &m_heap[offset], 4);
        return v;
    }
    void set32(std::uint32_t offset, std::uint32_t v) { std::memcpy(&m_heap[offset], &v, 4); }

private:
    void insertNode(std::uint32_t offset, std::size_t index);
    std::uint32_t removeNode(std::size_t index);
    void splitBlock(std::uint32_t offset, std::size_t oldIndex, std::size_t newIndex);
    void glueFreeBlocks();
    std::uint32_t allocUnitsRare(std::size_t index);

    std::array<std::uint8_t, kIndexes> m_indexToUnits{};
    std::array<std::uint8_t, 128> m_unitsToIndex{};

    std::vector<std::uint8_t> m_heap; // offset 0 is never handed out: it stands for "none"
    std::uint32_t m_size = 0;
    std::array<std::uint32_t, kIndexes> m_freeList{};
    std::uint32_t m_text = 0;
    std::uint32_t m_unitsStart = 0;
    std::uint32_t m_fakeUnitsStart = 0;
    std::uint32_t m_loUnit = 0;
    std::uint32_t m_hiUnit = 0;
    unsigned m_glueCount = 0;
};

} // namespace tv::rar
