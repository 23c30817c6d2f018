// Stand-in until the report pages are built: every report is one page with its title.
#include <string_view>

#include "base/types.hpp"
#include "pcl/report_pages.hpp"

namespace {

std::string_view g_report;

U32 Report(std::string_view text) {
    g_report = text;
    return U32(g_report.size());
}

}  // namespace

U32 PrintFontList() { return Report("PCL Font List\r\n\f"); }
U32 PrintOpcCleaning() { return Report("Cleaning Page\r\n\f"); }
U32 PrintMacroList() { return Report("PCL Macro List\r\n\f"); }
const U8* GetFontListBuffer() { return reinterpret_cast<const U8*>(g_report.data()); }
void ReleaseBuffer() { g_report = {}; }
