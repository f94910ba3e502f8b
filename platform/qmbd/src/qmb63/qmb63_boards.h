// The mezzanine boards of a simulated QMB63 carrier with known answers: per position a board
// (name, serial, kind, full scale, the two channel values) or none, each channel read with its
// own gain and offset error, which the calibration doubles of the board's description undo.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qmbd/bench.h"

namespace qmbd::qmb63 {

constexpr int POSITIONS = 8;

struct Board {
    bool mounted = false;
    std::string name, serial;
    int kind = 0;            // QMB63_KIND_*
    double fullScale = 0.0;  // in the unit of the kind
    std::array<double, 2> value{};
    std::array<double, 2> gain{1.0, 1.0};  // reading errors: code value = (value - offset) / gain
    std::array<double, 2> offset{0.0, 0.0};
};
using Boards = std::array<Board, POSITIONS>;

// The default carrier: two voltage boards of one kind, millivolt, milliampere, ohm and
// kilo-ohm boards, an empty position 5 and an unknown board at position 8.
Boards defaultBoards(const std::string& carrierSerial);

// Kind code of a unit name ("V", "mV", "A", "mA", "Ohm", "kOhm"); 0 when unknown.
int kindOfUnit(const std::string& unit);
const char* unitOfKind(int kind);

// A `posN` value of a bench line: "empty" or "NAME,UNIT,FULLSCALE,VALUE1,VALUE2". False with a
// message when it does not parse; the board's errors follow from its serial.
bool parseBoard(const std::string& text, const std::string& serial, Board* out, std::string* error);
// Gives a board the reading errors that belong to its serial.
void setBoardErrors(Board* board);

// The 324-byte description image the carrier reports for a board (all zero for none).
std::vector<uint8_t> descriptionImage(const Board& board);
// The sample code of one channel.
int16_t channelCode(const Board& board, int channel);

// The boards of a slot whose keys have passed the check.
Boards boardsOfSpec(const BenchModule& desc);
bool checkQmb63Setting(const std::string& key, const std::string& value, std::string* error);

}  // namespace qmbd::qmb63
