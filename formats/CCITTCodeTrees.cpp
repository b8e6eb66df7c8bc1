// The code trees of the fax decoders: the one-dimensional run-length codes
// of ITU-T T.4, written as the bit strings of the standard's tables.

#include <cstring>
#include <initializer_list>
#include <span>

#include "CCITTDecoder.h"

namespace {

struct TRunCode {
    const char* Bits;
    int32_t Value;
};

constexpr TRunCode WhiteTerminating[] = {
    {"00110101", 0},  {"000111", 1},   {"0111", 2},     {"1000", 3},     {"1011", 4},     {"1100", 5},
    {"1110", 6},      {"1111", 7},     {"10011", 8},    {"10100", 9},    {"00111", 10},   {"01000", 11},
    {"001000", 12},   {"000011", 13},  {"110100", 14},  {"110101", 15},  {"101010", 16},  {"101011", 17},
    {"0100111", 18},  {"0001100", 19}, {"0001000", 20}, {"0010111", 21}, {"0000011", 22}, {"0000100", 23},
    {"0101000", 24},  {"0101011", 25}, {"0010011", 26}, {"0100100", 27}, {"0011000", 28}, {"00000010", 29},
    {"00000011", 30}, {"00011010", 31}, {"00011011", 32}, {"00010010", 33}, {"00010011", 34},
    {"00010100", 35}, {"00010101", 36}, {"00010110", 37}, {"00010111", 38}, {"00101000", 39},
    {"00101001", 40}, {"00101010", 41}, {"00101011", 42}, {"00101100", 43}, {"00101101", 44},
    {"00000100", 45}, {"00000101", 46}, {"00001010", 47}, {"00001011", 48}, {"01010010", 49},
    {"01010011", 50}, {"01010100", 51}, {"01010101", 52}, {"00100100", 53}, {"00100101", 54},
    {"01011000", 55}, {"01011001", 56}, {"01011010", 57}, {"01011011", 58}, {"01001010", 59},
    {"01001011", 60}, {"00110010", 61}, {"00110011", 62}, {"00110100", 63},
};

constexpr TRunCode WhiteMakeUp[] = {
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},
    {"00110111", 384},   {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},
    {"011001100", 704},  {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},
    {"011010101", 1024}, {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600},
    {"011000", 1664},    {"010011011", 1728},
};

constexpr TRunCode BlackTerminating[] = {
    {"0000110111", 0},   {"010", 1},          {"11", 2},           {"10", 3},           {"011", 4},
    {"0011", 5},         {"0010", 6},         {"00011", 7},        {"000101", 8},       {"000100", 9},
    {"0000100", 10},     {"0000101", 11},     {"0000111", 12},     {"00000100", 13},    {"00000111", 14},
    {"000011000", 15},   {"0000010111", 16},  {"0000011000", 17},  {"0000001000", 18},  {"00001100111", 19},
    {"00001101000", 20}, {"00001101100", 21}, {"00000110111", 22}, {"00000101000", 23}, {"00000010111", 24},
    {"00000011000", 25}, {"000011001010", 26}, {"000011001011", 27}, {"000011001100", 28},
    {"000011001101", 29}, {"000001101000", 30}, {"000001101001", 31}, {"000001101010", 32},
    {"000001101011", 33}, {"000011010010", 34}, {"000011010011", 35}, {"000011010100", 36},
    {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39}, {"000001101100", 40},
    {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43}, {"000001010100", 44},
    {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47}, {"000001100100", 48},
    {"000001100101", 49}, {"000001010010", 50}, {"000001010011", 51}, {"000000100100", 52},
    {"000000110111", 53}, {"000000111000", 54}, {"000000100111", 55}, {"000000101000", 56},
    {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59}, {"000000101100", 60},
    {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
};

constexpr TRunCode BlackMakeUp[] = {
    {"0000001111", 64},     {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320},  {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Make-up codes of 1792 to 2560, the same for both colours.
constexpr TRunCode ExtendedMakeUp[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// Control codes of both trees. An end-of-line code is eleven zeros and a
// one; its zeros alone mark it, and the one is left for the row's skip to
// the next line start, so that the row after a short row keeps its first
// code. 000000001 begins an extension (three more bits say which one).
constexpr TRunCode ControlCodes[] = {
    {"00000000000", -1},  // EndOfLine
    {"000000001", -3},    // ExtensionCode
    {"0000000001", -2},   // FillCode
    {"00000000001", -2},
};

}  // namespace

void TCCITTDecoder::InsertCode(TStateArray& tree, uint32_t code, unsigned bitLength, int32_t value) {
    int32_t node = 0;
    for (unsigned i = bitLength; i-- > 0;) {
        const bool one = (code >> i) & 1u;
        int32_t next = one ? tree[size_t(node)].One : tree[size_t(node)].Zero;
        if (next == 0) {
            next = static_cast<int32_t>(tree.size());
            tree.emplace_back();
            if (one) tree[size_t(node)].One = next;
            else tree[size_t(node)].Zero = next;
        }
        node = next;
    }
    tree[size_t(node)].Value = value;
}

namespace {

// The codes of the tables, each a bit string, inserted into one tree.
template <class Insert>
void InsertAll(std::initializer_list<std::span<const TRunCode>> tables, Insert insert) {
    for (std::span<const TRunCode> table : tables)
        for (const TRunCode& entry : table) {
            const size_t length = std::strlen(entry.Bits);
            uint32_t code = 0;
            for (size_t i = 0; i < length; ++i) code = code << 1 | uint32_t(entry.Bits[i] == '1');
            insert(code, static_cast<unsigned>(length), entry.Value);
        }
}

}  // namespace

TCCITTDecoder::TStateArray TCCITTDecoder::WhiteTree() {
    TStateArray tree(1);
    InsertAll({WhiteTerminating, WhiteMakeUp, ExtendedMakeUp, ControlCodes},
              [&](uint32_t code, unsigned length, int32_t value) { InsertCode(tree, code, length, value); });
    return tree;
}

TCCITTDecoder::TStateArray TCCITTDecoder::BlackTree() {
    TStateArray tree(1);
    InsertAll({BlackTerminating, BlackMakeUp, ExtendedMakeUp, ControlCodes},
              [&](uint32_t code, unsigned length, int32_t value) { InsertCode(tree, code, length, value); });
    return tree;
}

// The entries of every window of `bits` bits, walked down the tree from
// node `start` as the bit-by-bit decoder walks it. Windows that end inside a
// code are marked Longer and their nodes listed in `longer`, when given.
void TCCITTDecoder::FillEntries(const TStateArray& tree, int32_t start, unsigned bits, TRunEntry* entries,
                                std::vector<int32_t>* longer) {
    for (uint32_t window = 0; window < (1u << bits); ++window) {
        TRunEntry& entry = entries[window];
        entry = {0, uint8_t(bits), TRunEntry::NoCode};
        int32_t node = start;
        for (unsigned i = 0; i < bits; ++i) {
            const int32_t next = (window >> (bits - 1 - i)) & 1u ? tree[size_t(node)].One : tree[size_t(node)].Zero;
            if (next == 0) {
                entry = {0, uint8_t(i), TRunEntry::NoCode};
                break;
            }
            node = next;
            const TStateNode& reached = tree[size_t(node)];
            if (reached.Zero != 0 || reached.One != 0) {
                if (i + 1 == bits && longer != nullptr) {
                    entry = {int16_t(longer->size()), uint8_t(bits), TRunEntry::Longer};
                    longer->push_back(node);
                }
                continue;
            }
            const auto kind = reached.Value < 0    ? TRunEntry::Control
                              : reached.Value < 64 ? TRunEntry::Terminating
                                                   : TRunEntry::MakeUp;
            entry = {int16_t(reached.Value), uint8_t(i + 1), kind};
            break;
        }
    }
}

TCCITTDecoder::TRunTable TCCITTDecoder::TableOf(const TStateArray& tree, unsigned firstBits, unsigned secondBits) {
    TRunTable table;
    table.FirstBits = firstBits;
    table.SecondBits = secondBits;
    table.Entries.resize(size_t(1) << firstBits);
    std::vector<int32_t> longer;
    FillEntries(tree, 0, firstBits, table.Entries.data(), &longer);
    // Each second table follows the first; a Longer entry's Value becomes
    // its start.
    std::vector<size_t> starts;
    for (int32_t node : longer) {
        starts.push_back(table.Entries.size());
        table.Entries.resize(table.Entries.size() + (size_t(1) << secondBits));
        FillEntries(tree, node, secondBits, &table.Entries[starts.back()], nullptr);
    }
    for (size_t i = 0; i < (size_t(1) << firstBits); ++i)
        if (table.Entries[i].Kind == TRunEntry::Longer) table.Entries[i].Value = int16_t(starts[size_t(table.Entries[i].Value)]);
    return table;
}

const TCCITTDecoder::TRunTable& TCCITTDecoder::WhiteTable() {
    static const TRunTable table = TableOf(WhiteTree(), WhiteFirstBits, WhiteSecondBits);
    return table;
}

const TCCITTDecoder::TRunTable& TCCITTDecoder::BlackTable() {
    static const TRunTable table = TableOf(BlackTree(), BlackFirstBits, BlackSecondBits);
    return table;
}

TCCITTDecoder::TCCITTDecoder(uint32_t codingOptions, bool reverseBitOrder, bool alignRowsToWords,
                             uint32_t lineWidth)
    : codingOptions_(codingOptions),
      reverseBitOrder_(reverseBitOrder),
      alignRowsToWords_(alignRowsToWords),
      lineWidth_(lineWidth),
      whiteStates_(WhiteTree()),
      blackStates_(BlackTree()),
      whiteTable_(WhiteTable()),
      blackTable_(BlackTable()) {}
