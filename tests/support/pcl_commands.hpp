// Commands of PCL jobs written by tests: every test builds its jobs' bytes with these.
#pragma once
#include <string>

namespace testsupport {

inline const std::string kEsc = "\x1b";

// ESC and the sequence after it.
std::string Esc(const std::string& sequence);
// A parameterised command: ESC, its group (e.g. "*c"), the value and the letter that ends it.
std::string Cmd(const std::string& group, const std::string& value, char letter);
std::string Cmd(const std::string& group, int value, char letter);
// A rectangle of w x h PCL units (300 per inch) filled black at the cursor.
std::string Rect(int wUnits, int hUnits);
// The cursor to x, y in PCL units.
std::string MoveTo(int xUnits, int yUnits);

}  // namespace testsupport
