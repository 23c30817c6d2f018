#include "pcl/job/mc_macro.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "band/sb_bandstore.hpp"
#include "base/arena.hpp"
#include "base/context_exchange.hpp"
#include "base/fatal.hpp"
#include "base/geometry.hpp"
#include "base/hooks.hpp"
#include "base/kcall.hpp"
#include "base/mcvar.hpp"
#include "base/mm_memory.hpp"
#include "base/pa_value.hpp"
#include "base/types.hpp"
#include "base/uev.hpp"
#include "fonts/perm_store.hpp"
#include "graphics/prc_raster.hpp"
#include "host/startup.hpp"
#include "hpgl/cpi_parser.hpp"
#include "pcl/crp_cursor.hpp"
#include "pcl/crp_eject.hpp"
#include "pcl/hc_input.hpp"
#include "pcl/job/cx_exchange.hpp"
#include "pcl/job/emu_entry.hpp"
#include "pcl/pa_parser.hpp"

namespace {

constexpr U32 kBlockUnits = mcTextLength / 64;
constexpr U32 kEnvSaveUnits = 69;  // six copies of the print environment
static_assert(kEnvSaveUnits * 64 >= 2 * kMcStackDepth * sizeof(TY_MCVAR));
constexpr int kOverlaySlots = kMcStackDepth;  // the overlay's save slots follow the call stack's

// The HP-GL/2 fields of the print environment that the overlay sets: the plot mode (byte 344, 0
// absolute) and the label terminator (ETX, mode 1).
constexpr size_t kPlotModeWord = (344 - offsetof(TY_MCVAR, hpglState)) / 2;
constexpr U16 kOverlayLabelTerminator = 3;

// Macro control values (ESC & f # X).
enum : U16 {
    kDefine = 0,
    kStop = 1,
    kExecute = 2,
    kCall = 3,
    kEnableOverlay = 4,
    kDisableOverlay = 5,
    kDeleteAll = 6,
    kDeleteTemporary = 7,
    kDelete = 8,
    kMakeTemporary = 9,
    kMakePermanent = 10,
};

McBlock* Block(U32 address) { return address ? ar_Ptr<McBlock>(address) : nullptr; }
U32 Address(const McBlock* block) { return block ? ar_Addr(block) : 0; }

U32 Available(const U8** text);
U32 PeekText(const U8** text) { return Available(text); }

void ReadHostChannel() {
    PaValue.pi__GetC = hc_GetC;
    PaValue.pi__GetS = hc_PrcGetS;
    pi_AddLender(hc_GetC, hc_Peek);
    pi_AddLender(mc_GetC, PeekText);
}

McBlock* NewBlock() {
    auto* block = static_cast<McBlock*>(mm_ReqBlk(kBlockUnits));
    if (block) std::memset(static_cast<void*>(block), 0, sizeof *block);
    return block;
}

void ReleaseBlock(McBlock* block) {
    if (KcCall(KcPerm::PermCheckPermanentBlk, block, kBlockUnits) & 0xFF)
        KcCall(KcPerm::PermReleasePermanentBlk, block, kBlockUnits);
    else
        mm_RlsBlk(block, kBlockUnits);
}

void ReleaseChain(McBlock* macro) {
    for (McBlock* block = macro; block;) {
        McBlock* next = Block(block->nextText);
        ReleaseBlock(block);
        block = next;
    }
}

// ---- Lists ----

struct McList {
    McBlock*& first;
    McBlock*& last;
    U16& count;
};
McList JobList() { return {McMacro.mcFirstMacro, McMacro.mcLastMacro, McMacro.mcMacroNo}; }
McList ReplayList() { return {McMacro.mcFirstMacroFMU, McMacro.mcLastMacroFMU, McMacro.mcMacroNoFMU}; }

void Insert(McList list, McBlock* macro) {
    macro->prev = 0;
    macro->next = Address(list.first);
    if (list.first)
        list.first->prev = Address(macro);
    else
        list.last = macro;
    list.first = macro;
    ++list.count;
}

void Unlink(McList list, McBlock* macro) {
    McBlock* prev = Block(macro->prev);
    McBlock* next = Block(macro->next);
    if (prev)
        prev->next = macro->next;
    else
        list.first = next;
    if (next)
        next->prev = macro->prev;
    else
        list.last = prev;
    macro->next = macro->prev = 0;
    --list.count;
}

bool IdMatches(const McBlock* macro, U16 id) { return (macro->id & kMcIdMask) == id; }

// The first macro of a list whose ID is id; none for an ID of 32768 or more.
McBlock* Find(const McList& list, U16 id) {
    if (id & kMcTemporary) return nullptr;
    for (McBlock* macro = list.first; macro; macro = Block(macro->next))
        if (IdMatches(macro, id)) return macro;
    return nullptr;
}

void ResumeInterrupted() {
    McMacro.pi_McState = McMacro.g_interrupted.state;
    PaValue.pi__GetC = McMacro.g_interrupted.getC;
    PaValue.pi__GetS = McMacro.g_interrupted.getS;
    McMacro.mcBufferPtr = McMacro.g_interrupted.buffer;
    McMacro.mcBlockPtr = McMacro.g_interrupted.block;
    McMacro.mcCount = McMacro.g_interrupted.count;
    McMacro.mcStack = McMacro.g_interrupted.stack;
    McMacro.mcStackIx = McMacro.g_interrupted.stackIx;
    McMacro.g_overlayLive = false;
}

// True while a playback level reads the macro.
bool IsPlaying(const McBlock* macro) {
    const U32 address = Address(macro);
    const int callTop = McMacro.mcStack == McMacro.mcExeCallStack
                            ? McMacro.mcStackIx
                            : (McMacro.mc_PageMacExe ? McMacro.g_interrupted.stackIx : -1);
    const int overlayTop = McMacro.mcStack == McMacro.mcOverlayStack ? McMacro.mcStackIx : -1;
    for (int i = 0; i <= callTop; ++i)
        if (McMacro.mcExeCallStack[i].macro == address) return true;
    for (int i = 0; i <= overlayTop; ++i)
        if (McMacro.mcOverlayStack[i].macro == address) return true;
    return false;
}

// ---- Permanent table ----

// The index of the permanent-table entry that refers to the macro, or -1.
int PermEntryOf(const McBlock* macro) {
    if (!PermStore.pub_PermInfoTablePtr || !macro) return -1;
    const U32 address = Address(macro);
    for (U32 n = 0; n < kPitEntries; ++n) {
        const PitEntry& entry = PermStore.pub_PermInfoTablePtr[n];
        if (entry.type == kPitMacro && entry.object == address) return int(n);
    }
    return -1;
}

std::string MacroFileName(U32 entry) {
    return std::string(Startup.uba_tmp_dir) + std::to_string(entry) + ".mco";
}

// ---- Definition ----

void EndDefinitionState() {
    McMacro.pi_McState = kMcIdle;
    ReadHostChannel();
    McMacro.mc_PageMacExe = 0;
}

// The macro being defined is given up (no memory for its next block).
void DropDefinition() {
    McBlock* macro = McMacro.mcBufferPtr;
    if (CheckFMU()) {
        Unlink(ReplayList(), macro);
        ReleaseChain(macro);
        if (McMacro.mcOverlayPtr == macro) McMacro.mcOverlayPtr = nullptr;
    } else {
        mcDelMacro(macro);
    }
    McMacro.mcBufferPtr = nullptr;
    McMacro.mcBlockPtr = nullptr;
}

void StartDefinition(McBlock* found) {
    const bool replay = CheckFMU();
    if (found) replay ? mcDelMacroFMU(found) : mcDelMacro(found);
    McMacro.mcBufferPtr = nullptr;
    McMacro.mcBlockPtr = nullptr;
    McMacro.mcCount = 0;
    McMacro.pi_McState = kMcDefining;  // also when nothing can be recorded
    // An ID of 32768 or more names no macro: the definition records into nothing.
    if (McVar.macroId & kMcTemporary) return;
    McBlock* macro = NewBlock();
    if (!macro) return;
    macro->id = U16(McVar.macroId | (replay ? 0 : kMcTemporary));
    replay ? mcInsMacroFMU(macro) : mcInsMacro(macro);
    McMacro.mcBufferPtr = McMacro.mcBlockPtr = macro;
}

// ---- Playback ----

TY_MCVAR* SaveSlot(int level) {
    return McMacro.mcEnvSave + (McMacro.mcStack == McMacro.mcOverlayStack ? kOverlaySlots : 0) + level;
}

void PushParserState() {
    U16* slot = McMacro.mc_PaStatus[McMacro.mc_PaIndex];
    slot[0] = PaParser.pa_TerminateFlag;
    slot[1] = PaParser.pa_GroupFlag;
    slot[2] = PaParser.pa_EscFlag;
    slot[3] = PaParser.paEntryNo;
    McMacro.mc_PaIndex = U16((McMacro.mc_PaIndex + 1) % kMcPaSlots);
}

void PopParserState() {
    McMacro.mc_PaIndex = U16((McMacro.mc_PaIndex + kMcPaSlots - 1) % kMcPaSlots);
    const U16* slot = McMacro.mc_PaStatus[McMacro.mc_PaIndex];
    PaParser.pa_TerminateFlag = slot[0];
    PaParser.pa_GroupFlag = slot[1];
    PaParser.pa_EscFlag = slot[2];
    // A lower-case font attribute cut off by the end of the text is dropped with its entry.
    PaParser.paEntryNo = 0;
    PaParser.paNoDispatch = 0;
}

void SetUpOverlayEnvironment() {
    hk_Run(HookEvent::kOverlay);
    cx_SetPage();
    McVar.hpglState[kPlotModeWord] = 0;
    McVar.labelTerminator[0] = kOverlayLabelTerminator;
    McVar.labelTerminator[1] = 1;
}

// Starts playing the current macro as kind; false when nothing started.
bool StartPlayback(U16 kind) {
    if (!McMacro.mcBufferPtr || McMacro.mcStackIx >= kMcStackDepth - 1) return false;
    if (kind != kMcExecute && !McMacro.mcEnvSave) return false;
    crp_EndUnderLine();
    McLevel& level = McMacro.mcStack[++McMacro.mcStackIx];
    if (kind != kMcExecute) {
        *SaveSlot(McMacro.mcStackIx) = McVar;
        hk_Run(HookEvent::kMacroSave);
    }
    level = {kind, 0, Address(McMacro.mcBufferPtr), Address(McMacro.mcBufferPtr)};
    PushParserState();
    pa_ClearFlag();
    McMacro.pi_McState = kMcExecuting;
    PaValue.pi__GetC = mc_GetC;
    PaValue.pi__GetS = mc_PrcGetS;
    if (kind == kMcOverlay) SetUpOverlayEnvironment();
    McMacro.mcBlockPtr = McMacro.mcBufferPtr;
    return true;
}

// What a page is set up with; a change of it between a macro and its caller ends the page.
struct PageSetting {
    U32 paperCode, orientation, printDirection;
    S16 lpHeight;
    bool operator==(const PageSetting&) const = default;
};
PageSetting CurrentPageSetting() {
    return {McVar.paperCode, McVar.orientation, McVar.printDirection, McVar.lpHeight};
}

// A call or the overlay ends: the caller's print environment comes back. A called macro that left
// the page set up otherwise first ejects the page it drew on, with its own paper and copies.
void RestoreEnvironment(int level) {
    const PageSetting inMacro = CurrentPageSetting();
    const U16 macroCopies = McVar.copies;
    McVar = *SaveSlot(level);
    hk_Run(HookEvent::kMacroRestore);  // the HMI just restored stays
    CrpCursor.crpCapJustBSed = 0;
    const PageSetting restored = CurrentPageSetting();
    if (!(restored == inMacro) && !McMacro.mc_PageMacExe) {
        if (sb_DataExist()) {
            const U16 copies = McVar.copies;
            McVar.paperCode = inMacro.paperCode;
            McVar.copies = macroCopies;
            crp__FfPage();
            McVar.paperCode = restored.paperCode;
            McVar.copies = copies;
        }
        crp_HomeCAP();
    }
    prc_McRestore();
}

// mc_PopExeEnv: the top level ends.
void PopLevel() {
    PopParserState();
    if (McMacro.mcStack[McMacro.mcStackIx].kind != kMcExecute) RestoreEnvironment(McMacro.mcStackIx);
    --McMacro.mcStackIx;
    if (McMacro.mcStackIx >= 0) {
        McMacro.mcBlockPtr = Block(McMacro.mcStack[McMacro.mcStackIx].block);
        return;
    }
    if (McMacro.mcStack == McMacro.mcOverlayStack) return ResumeInterrupted();
    McMacro.pi_McState = kMcIdle;
    ReadHostChannel();
}

// The text of the top level is used up.
void EndLevel() {
    if (McMacro.mcStack[McMacro.mcStackIx].kind == kMcCall && PrcRaster.macro_raster_exist) {
        prb_Paint();
        PrcRaster.macro_raster_exist = 0;
    }
    PopLevel();
    PaParser.pa_Exit = 1;
}

// Up to n bytes of the top level's text, in place: the bytes left in its current block (moving to
// the next block when this one is used up); 0 when the text is used up.
U32 Available(const U8** text) {
    FATAL_ASSERT(McMacro.mcStackIx >= 0);
    McLevel& level = McMacro.mcStack[McMacro.mcStackIx];
    McBlock* block = Block(level.block);
    for (;;) {
        const U32 length = std::min(block->textLength, kMcTextBytes);
        if (level.offset < length) {
            *text = block->text + level.offset;
            return length - level.offset;
        }
        if (!block->nextText) return 0;
        block = Block(block->nextText);
        level.block = Address(block);
        level.offset = 0;
        McMacro.mcBlockPtr = block;
    }
}

// ---- Status readback ----

void Out(const std::string& text) { KcCall(KcMiscel::OutString, text.c_str()); }

enum class MacroKind { kAll, kTemporary, kPermanent };

void MacroListResponse(MacroKind kind) {
    std::string ids;
    for (const McBlock* macro = McMacro.mcFirstMacro; macro; macro = Block(macro->next)) {
        const bool temporary = macro->id & kMcTemporary;
        if ((kind == MacroKind::kTemporary && !temporary) || (kind == MacroKind::kPermanent && temporary))
            continue;
        ids += ids.empty() ? '"' : ',';
        ids += std::to_string(macro->id & kMcIdMask);
    }
    Out("PCL\r\n");
    Out("INFO MACROS\r\n");
    if (ids.empty()) return Out("ERROR=NONE\r\n\f");
    Out("IDLIST=");
    Out(ids + "\"\r\n\f");
}

// ---- Permanent macro files ----

constexpr U32 kRecordBytes = 4 + mcTextLength;
constexpr U32 kMaxFileBlocks = 65536;  // 15 MB of text: more than any job's memory holds

void PutRecord(U8* record, const McBlock& block, bool last) {
    Put_U32(record + 0, mcTextLength);
    Put_U32(record + 4, block.next);
    Put_U32(record + 8, block.prev);
    Put_U32(record + 12, block.textLength);
    Put_U32(record + 16, last ? 0 : block.nextText);
    Put_U16(record + 20, U16(block.id & kMcIdMask));
    std::memcpy(record + 22, block.text, kMcTextBytes);
}

// A macro file's records are sound: each a 256-byte block, full text blocks chained to a last one
// that holds 1 to 238 bytes.
bool SoundMacroFile(const std::vector<U8>& bytes) {
    if (bytes.empty() || bytes.size() % kRecordBytes != 0) return false;
    const size_t count = bytes.size() / kRecordBytes;
    if (count > kMaxFileBlocks) return false;
    for (size_t i = 0; i < count; ++i) {
        const U8* record = bytes.data() + i * kRecordBytes;
        const bool last = i + 1 == count;
        const U32 length = Get_U32(record + 12);
        if (Get_U32(record) != mcTextLength) return false;
        if (last ? (Get_U32(record + 16) != 0 || length == 0 || length > kMcTextBytes)
                 : (Get_U32(record + 16) == 0 || length != kMcTextBytes))
            return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& name, std::vector<U8>* bytes) {
    FILE* file = std::fopen(name.c_str(), "rb");
    if (!file) return false;
    U8 chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0 &&
           bytes->size() <= kMaxFileBlocks * kRecordBytes)
        bytes->insert(bytes->end(), chunk, chunk + n);
    std::fclose(file);
    return true;
}

// The overlay's run: what it interrupts is kept and given back however it ends (also by the
// end-code jump); the parser's state and the interpreter mode come back when it is over.
class OverlayRun {
public:
    OverlayRun() : mode_(CxExchange.cx_Mode), parser_(pa_SaveState()) {
        McMacro.g_interrupted = {McMacro.pi_McState, PaValue.pi__GetC, PaValue.pi__GetS, McMacro.mcBufferPtr,
                                 McMacro.mcBlockPtr, McMacro.mcCount,  McMacro.mcStack,  McMacro.mcStackIx};
        McMacro.mc_PageMacExe = 1;
        McMacro.mcStack = McMacro.mcOverlayStack;
        McMacro.mcStackIx = -1;
        McMacro.mcBufferPtr = McMacro.mcOverlayPtr;
        CxExchange.cx_Mode = 0;  // the overlay is PCL text
    }
    ~OverlayRun() {
        if (McMacro.mcStack == McMacro.mcOverlayStack) ResumeInterrupted();
        CxExchange.cx_Mode = mode_;
        pa_RestoreState(parser_);
        McMacro.mc_PageMacExe = 0;
    }
    OverlayRun(const OverlayRun&) = delete;
    OverlayRun& operator=(const OverlayRun&) = delete;

private:
    U32 mode_;
    PaState parser_;
};

}  // namespace

void mc_Initial() {
    PaValue.pi_HeldCount = 0;
    McMacro.mcFirstMacro = McMacro.mcLastMacro = nullptr;
    McMacro.mcMacroNo = 0;
    McMacro.mcStack = McMacro.mcExeCallStack;
    McMacro.mcStackIx = -1;
    McMacro.mc_PaIndex = 0;
    McMacro.mcBufferPtr = McMacro.mcBlockPtr = McMacro.mcOverlayPtr = nullptr;
    McMacro.mcCount = 0;
    McMacro.mcEnvSave = static_cast<TY_MCVAR*>(mm_ReqBlk(kEnvSaveUnits));
    McVar.macroId = 0;
    McMacro.pi_McState = kMcIdle;
    McMacro.mc_PageMacExe = 0;
    ReadHostChannel();
}

void mc_Reset() {
    mc_DelTempMacro();
    McVar.macroId = 0;
    McMacro.mc_PageMacExe = 0;
    McMacro.mcOverlayPtr = nullptr;
}

void mc_DisableMacro() { McMacro.mcOverlayPtr = nullptr; }

void mc_CmdSpfMacroId() { McVar.macroId = PaValue.pi__ValField.integer; }

void mc_CmdMacroCtrl() {
    const U16 v = PaValue.pi__ValField.integer;
    if (v == kStop || v > kMakePermanent) return;
    if (McMacro.pi_McState == kMcExecuting && v != kExecute && v != kCall) return;
    const U16 id = McVar.macroId;
    const bool replay = CheckFMU();
    McBlock* found = Find(replay ? ReplayList() : JobList(), id);
    if (!found && !replay && v >= kExecute && v <= kDisableOverlay) found = Find(ReplayList(), id);
    McMacro.mcBufferPtr = found;
    if (replay && v != kDefine) return;

    switch (v) {
        case kDefine: return StartDefinition(found);
        case kExecute:
        case kCall:
            if (found) StartPlayback(v);
            return;
        case kEnableOverlay:
            if (found) McMacro.mcOverlayPtr = found;
            return;
        case kDisableOverlay:
            if (found) McMacro.mcOverlayPtr = nullptr;
            return;
        case kDeleteAll: return mc_DelAllMacro();
        case kDeleteTemporary: return mc_DelTempMacro();
        case kDelete: return mcDelMacro(found);
        case kMakeTemporary:
            if (!found) return;
            if (!(found->id & kMcTemporary) && PermEntryOf(found) >= 0)
                fc_DeletePIT(kPitMacro, Address(found));
            found->id |= kMcTemporary;
            return;
        case kMakePermanent:
            if (mc_CheckPermMacro(found)) return;
            found->id &= kMcIdMask;
            mc_SetPermMacro(found);
            return;
    }
}

void mc_PutChar(U8 byte) {
    if (!McMacro.mcBufferPtr || !McMacro.mcBlockPtr) return;
    if (McMacro.mcCount == kMcTextBytes) {
        McBlock* full = McMacro.mcBlockPtr;
        McBlock* next = NewBlock();
        if (!next) return DropDefinition();
        full->textLength = kMcTextBytes;
        full->nextText = Address(next);
        McMacro.mcBlockPtr = next;
        McMacro.mcCount = 0;
    }
    McMacro.mcBlockPtr->text[McMacro.mcCount++] = byte;
    // The bytes recorded so far are always linked whole, however the definition ends.
    McMacro.mcBlockPtr->textLength = McMacro.mcCount;
}

void mc_CmdStopMacro() {
    const bool defining = McMacro.pi_McState == kMcDefining;
    McMacro.pi_McState = kMcIdle;
    ReadHostChannel();
    McBlock* macro = McMacro.mcBufferPtr;
    if (defining && macro && McMacro.mcBlockPtr) {
        McMacro.mcBlockPtr->nextText = 0;
        McMacro.mcBlockPtr->textLength = McMacro.mcCount;
        if (macro->textLength == 0) {  // nothing was recorded
            if (CheckFMU()) {
                mcDelMacroFMU(macro);
                ReleaseChain(macro);
            } else {
                mcDelMacro(macro);
            }
            McMacro.mcBufferPtr = nullptr;
        }
    }
    McMacro.mcBlockPtr = nullptr;
    if (CheckFMU()) PutMacroInfoFMU();
}

U8 mc_GetC() {
    const U8* text = nullptr;
    if (Available(&text) == 0) {
        EndLevel();
        return 0;
    }
    ++McMacro.mcStack[McMacro.mcStackIx].offset;
    return *text;
}

void mc_PrcGetS(U32 mode, U8* buffer, U32 count) {
    while (count != 0) {
        const U8* text = nullptr;
        const U32 take = std::min(count, Available(&text));
        if (take == 0) {
            // The text ends inside the payload: the level ends and the rest reads as zeros.
            EndLevel();
            if (mode) std::memset(buffer, 0, count);
            return;
        }
        if (mode) {
            std::memcpy(buffer, text, take);
            buffer += take;
        }
        McMacro.mcStack[McMacro.mcStackIx].offset += take;
        count -= take;
    }
}

void mc_SetFMUMacroCall() {
    if (McMacro.mcOverlayPtr) return;
    const U16 id = Uev_U16(kUevMacroId);
    McBlock* found = nullptr;
    for (McBlock* macro = McMacro.mcFirstMacroFMU; macro && !found; macro = Block(macro->next))
        if ((macro->id & kMcIdMask) == id) found = macro;
    McMacro.mcOverlayPtr = found;
    if (McMacro.pi_McState != kMcDefining) McMacro.mcBufferPtr = found;
}

bool mc_PageMacro() {
    if (!McMacro.mcOverlayPtr || McMacro.mc_PageMacExe) return false;
    const OverlayRun run;
    if (!StartPlayback(kMcOverlay)) return false;
    McMacro.g_overlayLive = true;
    while (McMacro.g_overlayLive) {
        if (CxExchange.cx_Mode == 0)
            pa_GetAndParseAChar();
        else
            cpi_hpglStart();
    }
    CrpCursor.crp__CAP.x = McVar.printDirection & 1 ? McVar.leftMargin : 0;
    return true;
}

void mcInsMacro(McBlock* macro) { Insert(JobList(), macro); }
void mcInsMacroFMU(McBlock* macro) { Insert(ReplayList(), macro); }

void mcDelMacro(McBlock* macro) {
    if (!macro || IsPlaying(macro)) return;
    if (!(macro->id & kMcTemporary) && PermEntryOf(macro) >= 0) fc_DeletePIT(kPitMacro, Address(macro));
    Unlink(JobList(), macro);
    if (McMacro.mcOverlayPtr == macro) McMacro.mcOverlayPtr = nullptr;
    if (McMacro.mcBufferPtr == macro) McMacro.mcBufferPtr = McMacro.mcBlockPtr = nullptr;
    ReleaseChain(macro);
}

void mcDelMacroFMU(McBlock* macro) {
    if (!macro) return;
    Unlink(ReplayList(), macro);
    if (McMacro.mcOverlayPtr == macro) McMacro.mcOverlayPtr = nullptr;
}

void mc_DelTempMacro() {
    for (McBlock* macro = McMacro.mcFirstMacro; macro;) {
        McBlock* next = Block(macro->next);
        if (macro->id & kMcTemporary) mcDelMacro(macro);
        macro = next;
    }
    EndDefinitionState();
}

void mc_DelAllMacro() {
    for (McBlock* macro = McMacro.mcFirstMacro; macro;) {
        McBlock* next = Block(macro->next);
        mcDelMacro(macro);
        macro = next;
    }
    EndDefinitionState();
}

U8 mc_CheckPermMacro(const McBlock* macro) {
    if (!macro) return 1;
    return PermEntryOf(macro) >= 0 ? 1 : 0;
}

void mc_SetPermMacro(McBlock* macro) {
    // The file first, then the table that names it.
    fc_MakePIT(kPitMacro, Address(macro), [](U32 object) { return mc_SetMacro2Perm(Block(object)); });
}

bool mc_SetMacro2Perm(const McBlock* macro) {
    const int entry = PermEntryOf(macro);
    if (entry < 0) return false;
    std::vector<U8> bytes;
    U8 record[kRecordBytes];
    for (const McBlock* block = macro; block; block = Block(block->nextText)) {
        PutRecord(record, *block, block->nextText == 0);
        bytes.insert(bytes.end(), record, record + sizeof record);
    }
    // A file of more blocks than the reload accepts would be refused as damaged there.
    if (bytes.size() / kRecordBytes > kMaxFileBlocks) {
        std::fprintf(stderr, "PCL5e : permanent macro of %zu bytes is larger than the store keeps; it is not kept\n",
                     bytes.size());
        return false;
    }
    return perm_WriteFile(MacroFileName(U32(entry)), bytes.data(), bytes.size());
}

U8 mc_GetPerm2Macro(U32 entry) {
    if (!PermStore.pub_PermInfoTablePtr || entry >= kPitEntries) return 0;
    const std::string name = MacroFileName(entry);
    std::vector<U8> bytes;
    if (!ReadWholeFile(name, &bytes)) return 0;
    if (!SoundMacroFile(bytes)) {
        std::fprintf(stderr, "PCL5e : permanent macro file %s is damaged; it is skipped\n", name.c_str());
        return 0;
    }
    McBlock* first = nullptr;
    McBlock* last = nullptr;
    for (size_t at = 0; at < bytes.size(); at += kRecordBytes) {
        McBlock* block = NewBlock();
        if (!block) {
            std::fprintf(stderr, "PCL5e : no memory for permanent macro file %s; it is skipped\n",
                         name.c_str());
            ReleaseChain(first);
            return 0;
        }
        const U8* record = bytes.data() + at;
        block->textLength = Get_U32(record + 12);
        block->id = U16(Get_U16(record + 20) & kMcIdMask);
        std::memcpy(block->text, record + 22, kMcTextBytes);
        if (last)
            last->nextText = Address(block);
        else
            first = block;
        last = block;
    }
    PermStore.pub_PermInfoTablePtr[entry].object = Address(first);
    return 1;
}

void GetMacroInfoFMU() {
    // A definition the last resource file left open is dropped: it may end inside a payload.
    if (McMacro.pi_McState == kMcDefining && McMacro.mcBufferPtr) {
        McBlock* open = McMacro.mcBufferPtr;
        mcDelMacroFMU(open);
        ReleaseChain(open);
        McMacro.mcBufferPtr = McMacro.mcBlockPtr = nullptr;
    }
    McMacro.pi_McState = kMcIdle;
    if (!PermStore.pub_FMUInfoTablePtr) return;
    const FmuTableEntry& header = PermStore.pub_FMUInfoTablePtr[0];
    McMacro.mcFirstMacroFMU = Block(header.object);
    McMacro.mcMacroNoFMU = 0;
    McMacro.mcLastMacroFMU = nullptr;
    for (McBlock* macro = McMacro.mcFirstMacroFMU; macro && McMacro.mcMacroNoFMU < header.macroCount;
         macro = Block(macro->next)) {
        McMacro.mcLastMacroFMU = macro;
        ++McMacro.mcMacroNoFMU;
    }
}

void PutMacroInfoFMU() {
    if (!PermStore.pub_FMUInfoTablePtr) return;
    FmuTableEntry& header = PermStore.pub_FMUInfoTablePtr[0];
    header.kind = 2;
    header.macroCount = McMacro.mcMacroNoFMU;
    header.object = Address(McMacro.mcFirstMacroFMU);
}

McBlock* GetMacroFMUAddr() { return McMacro.mcLastMacroFMU; }

McBlock* GetMacroFMUList(McBlock* macro, U16* id) {
    if (!macro) return nullptr;
    *id = macro->id;
    return Block(macro->prev);
}

void rback_AllMacroResp() { MacroListResponse(MacroKind::kAll); }
void rback_TempMacroResp() { MacroListResponse(MacroKind::kTemporary); }
void rback_PermMacroResp() { MacroListResponse(MacroKind::kPermanent); }

void mc_InstallStoreCalls() {
    PermStore.perm_MacroCalls = {
        mc_GetPerm2Macro,
        [](U32 macro) { mcInsMacro(ar_Ptr<McBlock>(macro)); },
        [] {
            GetMacroInfoFMU();
            CallParser();
        },
    };
}

// ESC E resets the macros after the context exchange, before readback.
constexpr S32 kRankReset = 700;

namespace {

// kPageOverlay: the stored resources' macro is the overlay when no other is set; what the overlay
// marked is painted like the page's own marks (the pending underline, then raster rows).
void mc_PageOverlay() {
    mc_SetFMUMacroCall();
    if (!mc_PageMacro()) return;
    crp_EndUnderLine();
    prb_Paint();
}
constexpr S32 kRankPageOverlay = 100;  // its only hook

}  // namespace

// Power-up: macros after raster graphics, before the parser.
constexpr S32 kRankPowerUp = 2600;

namespace {

// The job's end: the saved environments go (the next job's power-up makes them again); after the
// fonts. The macros stay: deleting them would delete the permanent ones from the resource store.
// The job's end: the macros give their memory back, temporary or permanent (a permanent one lives
// on in the permanent store, from which the next job's power-up loads it; its record there stays).
void mc_ReleaseJobMemory() {
    while (McBlock* macro = McMacro.mcFirstMacro) {
        Unlink(JobList(), macro);
        ReleaseChain(macro);
    }
    McMacro.mcOverlayPtr = McMacro.mcBufferPtr = McMacro.mcBlockPtr = nullptr;
    mm_RlsBlk(McMacro.mcEnvSave, kEnvSaveUnits);
    McMacro.mcEnvSave = nullptr;
}
constexpr S32 kRankJobEnd = 900;

}  // namespace

// kFresh rank: the store's state is restored (to no calls) before this puts them back.
const ModuleHooks kHooks("mc_macro", {
    FRESH_HOOK(McMacro),
    HOOK(kFresh, kFreshSetUp, mc_InstallStoreCalls),
    HOOK(kReset, kRankReset, mc_Reset),
    HOOK(kPageOverlay, kRankPageOverlay, mc_PageOverlay),
    HOOK(kPowerUp, kRankPowerUp, mc_Initial),
    HOOK(kJobEnd, kRankJobEnd, mc_ReleaseJobMemory),
});
