/*
 * Starts FreeType once and keeps the outcome, so a failed start is not retried.
 */
#include "platform/ft_library.hpp"

FT_Library pf_FreeType() {
    static FT_Library library = [] {
        FT_Library made = nullptr;
        return FT_Init_FreeType(&made) == 0 ? made : nullptr;
    }();
    return library;
}
