// Stand-in until the downloads are built: every payload is read and dropped.
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "fonts/fl_download.hpp"
#include "pcl/pa_actions.hpp"
#include "pcl/pa_parser.hpp"

namespace {
void DropPayload(U16 entry) { pi__GetS(0, nullptr, pa_PayloadCount(entry)); }
}  // namespace

void fl_Init() {}
void fl_DownloadFont() { DropPayload(kEntryFontDesc); }
void fl_DownloadChar() { DropPayload(kEntryCharDesc); }
void fl_DownloadSymbolSet() { DropPayload(kEntrySymbSetDef); }
