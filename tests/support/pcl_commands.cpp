/*
 * Builds the bytes of PCL commands as strings, with the other helpers layered on the escape
 * prefix.
 */
#include "support/pcl_commands.hpp"

namespace testsupport {

std::string Esc(const std::string& sequence) { return kEsc + sequence; }

std::string Cmd(const std::string& group, const std::string& value, char letter) {
    return kEsc + group + value + letter;
}

std::string Cmd(const std::string& group, int value, char letter) {
    return Cmd(group, std::to_string(value), letter);
}

std::string Rect(int wUnits, int hUnits) {
    // Lower-case letters chain parameters and the capital ends the sequence: 300 and 150 give
    // ESC*c300a150b0P.
    return Esc("*c" + std::to_string(wUnits) + "a" + std::to_string(hUnits) + "b0P");
}

std::string MoveTo(int xUnits, int yUnits) {
    return Esc("*p" + std::to_string(xUnits) + "x" + std::to_string(yUnits) + "Y");
}

}  // namespace testsupport
