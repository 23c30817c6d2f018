// Process start-up: the command line, the start token, the print file, the crash handlers and the
// run of the one job.
#include "host/startup.hpp"

#include <execinfo.h>
#include <signal.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>

#include "band/sb_bandstore.hpp"
#include "base/hooks.hpp"
#include "base/uev.hpp"
#include "host/job_record.hpp"
#include "host/kc_table.hpp"
#include "host/print_file.hpp"
#include "host/rip_pcl5e_if.hpp"
#include "host/tobmp.hpp"
#include "platform/image_enhancer.hpp"

namespace {

constexpr int kExitRefused = 2;           // a command-line value or start token that does not fit
constexpr int kExitFault = 1;             // the job could not be ended as it should
constexpr size_t kStartTokenSize = 1000;  // at most 999 characters
constexpr int kCallStackFrames = 50;

// Copies value (and suffix) into a buffer of size bytes. A value that does not fit is refused
// with a message naming the option: it is never cut into something else.
bool CopyValue(char* buffer, size_t size, const char* value, const char* option, const char* suffix = "") {
    const size_t length = std::strlen(value), extra = std::strlen(suffix);
    if (length + extra >= size) {
        std::fprintf(stderr, "PCL5e : the value of %s is %zu bytes long, more than %zu; refused\n", option,
                     length, size - 1 - extra);
        return false;
    }
    std::memcpy(buffer, value, length);
    std::memcpy(buffer + length, suffix, extra + 1);
    return true;
}

// A folder kept with a trailing "/" (added unless it is there or the value is empty).
bool CopyFolder(char* buffer, size_t size, const char* value, const char* option) {
    const size_t length = std::strlen(value);
    const bool slash = length > 0 && value[length - 1] != '/';
    return CopyValue(buffer, size, value, option, slash ? "/" : "");
}

// The text of a number converted as atoi does, without its undefined overflow.
int Atoi(const char* value) {
    const long number = std::strtol(value, nullptr, 10);
    return int(std::clamp<long>(number, INT_MIN, INT_MAX));
}

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

void PrintUsage(const char* program) {
    std::fprintf(stderr,
                 "USAGE\n"
                 "%s -uev FILENAME -font FONTNAME \n"
                 " -input-port DATABLOCK|FILE FILENAME \n"
                 " -output-compress-format NO|DRLE|JBIG\n"
                 " -cms-table TABLEPATH -output-port XML|BMP|RAW\n"
                 " [-output-path PATH] [-output-filename-prefix PREFIXNAME]\n"
                 " [-output-color-space CMYK1|MONO|RGB8] [-band BANDHEIGHT]\n"
                 " [-feedorg LONG|SHORT][-fontlist] [-version]\n"
                 "\n"
                 "ex) %s -uev job.xml -font pcl5e.rom -input-port FILE job.pcl -output-port BMP "
                 "-output-path pages\n",
                 program, program);
}

constexpr int kContinue = -1;

// Applies one value of option `name`; `i` is the value's index in argv and moves past the
// arguments that "-input-port" takes. Returns kContinue or the exit status of the process.
int ApplyValue(const char* name, int argc, char** argv, int& i) {
    const char* value = argv[i];
    if (Is(name, "-uev")) {
        if (!CopyValue(Startup.uba_uev_file, sizeof Startup.uba_uev_file, value, name)) return kExitRefused;
        Startup.ul_arg_mode |= kArgUev;
    } else if (Is(name, "-font")) {
        if (!CopyValue(Startup.uba_font_file, sizeof Startup.uba_font_file, value, name)) return kExitRefused;
        Startup.ul_arg_mode |= kArgFont;
    } else if (Is(name, "-fmu-path")) {
        if (!CopyValue(Startup.uba_fmu_path, sizeof Startup.uba_fmu_path, value, name, "/"))
            return kExitRefused;
        Startup.ul_arg_mode |= kArgFmuPath;
    } else if (Is(name, "-cms-table")) {
        if (!CopyValue(Startup.uba_cms_table, sizeof Startup.uba_cms_table, value, name, "/"))
            return kExitRefused;
        Startup.ul_arg_mode |= kArgCmsTable;
    } else if (Is(name, "-input-port")) {
        Startup.ul_arg_mode |= kArgInputPort;
        // "DATABLOCK id" and "FILE path" take the argument behind them; the id itself is then
        // tested for "FILE" as well.
        if (Is(value, "DATABLOCK") && i + 1 < argc) {
            value = argv[++i];
            if (!CopyValue(Startup.uba_input_datablock, sizeof Startup.uba_input_datablock, value,
                           "-input-port DATABLOCK"))
                return kExitRefused;
        }
        if (Is(value, "FILE") && i + 1 < argc) {
            if (!CopyValue(Startup.uba_input_file, sizeof Startup.uba_input_file, argv[++i],
                           "-input-port FILE"))
                return kExitRefused;
            Startup.ub_flag_filemode = 1;
        }
    } else if (Is(name, "-output-port")) {
        if (Is(value, "TIFF") || Is(value, "JFIF")) {
            std::printf("Not support format\n");
            std::fflush(stdout);
            return 0;
        }
        Startup.ub_flag_output_type = Is(value, "BMP") ? 1 : Is(value, "RAW") ? 2 : 0;
        Startup.ul_arg_mode |= kArgOutputPort;
    } else if (Is(name, "-output-compress-format")) {
        Startup.ub_flag_comp_type = Is(value, "DRLE") ? 1 : Is(value, "JBIG") ? 2 : 0;
        Startup.ul_arg_mode |= kArgOutputPort;
    } else if (Is(name, "-output-path")) {
        if (!CopyValue(Startup.uba_output_path, sizeof Startup.uba_output_path, value, name))
            return kExitRefused;
        Startup.ul_arg_mode |= kArgOutputPath;
    } else if (Is(name, "-output-filename-prefix")) {
        if (!CopyValue(Startup.uba_output_filename_prefix, sizeof Startup.uba_output_filename_prefix, value,
                       name))
            return kExitRefused;
        Startup.ul_arg_mode |= kArgFilenamePrefix;
    } else if (Is(name, "-output-color-space")) {
        if (Is(value, "CMYK1") || Is(value, "CMYK"))
            Startup.ub_flag_output_color_space = 0;
        else if (Is(value, "MONO") || Is(value, "K1"))
            Startup.ub_flag_output_color_space = 1;
        else if (Is(value, "aRGB") || Is(value, "RGB"))
            Startup.ub_flag_output_color_space = 2;
        else if (Is(value, "GRAY") || Is(value, "aK"))
            Startup.ub_flag_output_color_space = 3;
    } else if (Is(name, "-band")) {
        Startup.gul_band_height = U32(Atoi(value));
    } else if (Is(name, "-feedorg")) {
        if (Is(value, "LONG"))
            Startup.gul_feed_orientation = 1;
        else if (Is(value, "SHORT"))
            Startup.gul_feed_orientation = 0;
    } else if (Is(name, "-db_groupid")) {
        if (!CopyValue(Startup.pub_group_id, sizeof Startup.pub_group_id, value, name)) return kExitRefused;
    } else if (Is(name, "-store-path")) {
        if (!CopyFolder(Startup.uba_tmp_dir, sizeof Startup.uba_tmp_dir, value, name)) return kExitRefused;
    } else if (Is(name, "-status-path")) {
        if (!CopyFolder(Startup.uba_status_dir, sizeof Startup.uba_status_dir, value, name))
            return kExitRefused;
    } else if (Is(name, "-cms-path")) {
        if (!CopyFolder(Startup.uba_cms_files_dir, sizeof Startup.uba_cms_files_dir, value, name))
            return kExitRefused;
    }
    return kContinue;
}

// Reads the start token: one whitespace-free word of at most kStartTokenSize - 1 characters.
// Returns false for a longer one.
bool ReadStartToken(char (&token)[kStartTokenSize]) {
    size_t length = 0;
    int c;
    while ((c = std::getchar()) != EOF && std::isspace(c)) {
    }
    while (c != EOF && !std::isspace(c)) {
        if (length + 1 >= kStartTokenSize) return false;
        token[length++] = char(c);
        c = std::getchar();
    }
    token[length] = '\0';
    return true;
}

// Writes text to standard error with write(2), which is safe inside a signal handler.
void WriteError(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= size_t(n);
    }
}

constexpr int kCrashSignals[] = {SIGINT, SIGTERM, SIGSEGV, SIGILL, SIGFPE};

const char* CrashMessage(int signalNumber) {
    switch (signalNumber) {
        case SIGINT: return "SIGINT occureed!!!\n";
        case SIGTERM: return "SGITERM occureed!!!\n";
        case SIGSEGV: return "SIGSEGV occureed!!!\n";
        case SIGILL: return "SIGILL occureed!!!\n";
        case SIGFPE: return "SIGFPE occureed!!!\n";
        default: return "signal occureed!!!\n";
    }
}

// The permanent store holds the job's permanent fonts, symbol sets and macros: private. A folder
// that is there already is used; a notice tells when there is no writable folder after the try.
void MakePermanentStore() {
    if (mkdir(Startup.uba_tmp_dir, 0700) == 0) return;
    const int error = errno;
    struct stat st = {};
    if (stat(Startup.uba_tmp_dir, &st) != 0) {
        std::fprintf(stderr, "PCL5e : permanent store folder %s not usable: %s\n", Startup.uba_tmp_dir,
                     std::strerror(error));
    } else if (!S_ISDIR(st.st_mode) || access(Startup.uba_tmp_dir, W_OK | X_OK) != 0) {
        std::fprintf(stderr, "PCL5e : permanent store folder %s not usable: not a writable folder\n",
                     Startup.uba_tmp_dir);
    }
}

}  // namespace

void Startup_SetDefaults() {
    Startup.ub_flag_output_type = 0;
    Startup.ub_flag_comp_type = 0;
    Startup.ub_flag_output_color_space = 1;
    Startup.ub_flag_filemode = 0;
    Startup.gul_band_height = 0;
    Startup.gul_specfunc = 0;
    Startup.gul_feed_orientation = 255;
    Startup.ul_arg_mode = 0;
    for (char* text :
         {Startup.uba_font_file, Startup.uba_fmu_path, Startup.uba_cms_table, Startup.uba_output_path})
        text[0] = '\0';
    for (char* text : {Startup.uba_output_filename_prefix, Startup.uba_uev_file, Startup.uba_input_file})
        text[0] = '\0';
    Startup.pub_group_id[0] = '\0';
    Startup.uba_input_datablock[0] = '\0';
    std::strcpy(Startup.uba_tmp_dir, kDefaultPermanentStore);
    std::strcpy(Startup.uba_status_dir, kDefaultStatusFolder);
    std::strcpy(Startup.uba_cms_files_dir, kDefaultCmsFilesFolder);
}

int Startup_ReadArguments(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "pcl5e";
    const char* option = "";
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (Is(arg, "-version")) {
            std::printf("<version>%s</version>\n", uba_version_string);
            std::fflush(stdout);
            return 0;
        }
        if (Is(arg, "-help")) {
            PrintUsage(program);
            return 0;
        }
        if (Is(arg, "-fontlist")) {
            Startup.gul_specfunc = 1;
        } else if (arg[0] == '-') {
            option = arg;  // names not known are accepted; their values are ignored
        } else if (const int status = ApplyValue(option, argc, argv, i); status != kContinue) {
            return status;
        }
    }
    if (!(Startup.ul_arg_mode & kArgFilenamePrefix))
        std::strcpy(Startup.uba_output_filename_prefix, Startup.uba_input_file);  // both hold 256 bytes
    // The image enhancer's job record holds 16 bytes of group id.
    constexpr size_t kEnhancerGroupId = sizeof IEJobInfoRecord::groupId;
    if ((Startup.ub_flag_output_color_space == 2 || Startup.ub_flag_output_color_space == 3) &&
        std::strlen(Startup.pub_group_id) > kEnhancerGroupId) {
        std::fprintf(stderr,
                     "PCL5e : the value of -db_groupid is more than %zu bytes long for the image "
                     "enhancer; refused\n",
                     kEnhancerGroupId);
        return kExitRefused;
    }
    return kContinue;
}

int InitiailzeSignalHandler() {
    // The first backtrace() loads the unwinder; do it now, not inside a signal handler.
    void* frame[1];
    backtrace(frame, 1);
    struct sigaction action = {};
    action.sa_handler = catch_signal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kCrashSignals) sigaction(signalNumber, &action, nullptr);
    // A host that has gone away shows as a failed write and an end of input, not as a signal.
    signal(SIGPIPE, SIG_IGN);
    return 0;
}

void catch_signal(int signalNumber) {
    signal(signalNumber, SIG_DFL);
    WriteError(CrashMessage(signalNumber));
    PrintCallStack();
    _exit(128 + signalNumber);
}

void PrintCallStack() {
    void* frames[kCallStackFrames];
    const int count = backtrace(frames, kCallStackFrames);
    // "Call Stack : %d\n" without stdio, which a signal handler must not use.
    char line[32] = "Call Stack : ";
    char digits[12];
    int n = 0;
    for (int value = count; n == 0 || value > 0; value /= 10) digits[n++] = char('0' + value % 10);
    size_t length = std::strlen(line);
    while (n > 0) line[length++] = digits[--n];
    line[length++] = '\n';
    line[length] = '\0';
    WriteError(line);
    if (count > 1) backtrace_symbols_fd(frames + 1, count - 1, STDERR_FILENO);
}

U32* GetMicroSecond(U32* pair) {
    timeval now = {};
    gettimeofday(&now, nullptr);
    pair[0] = U32(now.tv_sec);
    pair[1] = U32(now.tv_usec);
    return pair;
}

int Startup_Main(int argc, char** argv, const InterpreterOps& interpreter) {
    Startup_SetDefaults();
    InitiailzeSignalHandler();
    if (const int status = Startup_ReadArguments(argc, argv); status != kContinue) return status;

    MakePermanentStore();
    // From now on the host may cancel the job; a cancel before the job runs ends it as a cancel.
    interpreter.installCancelHandler();

    __fpurge(stdin);
    char token[kStartTokenSize];
    if (!ReadStartToken(token)) {
        std::fprintf(stderr, "PCL5e : start token longer than %zu characters; refused\n",
                     kStartTokenSize - 1);
        return kExitRefused;
    }
    std::printf("PCL5e Start %s\n", token);
    std::fprintf(stderr, "PCL5e Start\n");
    std::fflush(stdout);

    GetMicroSecond(Startup.start_timevar);

    if (Startup.ub_flag_filemode == 1) {
        if (Warp_Inital(Startup.uba_input_file) == 0) {
            std::printf("\nopen error");
            std::fflush(stdout);
            return 1;
        }
        Warp_Remove_PJL();
    }

    if (Startup.ub_flag_output_color_space == 2 || Startup.ub_flag_output_color_space == 3) {
        if (IE_Create(kSbObjectBuffers, Startup.uba_output_path) == 0) {
            std::fprintf(stderr, "Fail to call the IE create\n");
            return 0;
        }
    }

    Rip_Initialize(Startup.uba_input_datablock);
    RipBridge_If_XMLToUEV(Startup.uba_uev_file, UevRecord.stUEV);
    // The job loop turns every fault into the end of the job; nothing should come through it.
    try {
        RipPCL5e_IF_InterpreterEntry(interpreter.entry, apfnRip_IF_KcCalls, UevRecord.stUEV, Startup.gul_specfunc);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "PCL5e : the job was left by a fault: %s\n", e.what());
        return kExitFault;
    } catch (...) {
        std::fputs("PCL5e : the job was left by a fault\n", stderr);
        return kExitFault;
    }

    U32 end[2];
    GetMicroSecond(end);
    long seconds = long(end[0]) - long(Startup.start_timevar[0]);
    long micro = long(end[1]) - long(Startup.start_timevar[1]);
    if (micro < 0) {
        seconds -= 1;
        micro += 1000000;
    }
    std::fprintf(stderr, "PCL5e Execution Time: %f\n", double(seconds) + double(micro) / 1000000.0);
    std::fprintf(stderr, "PCL5e End \n");
    if (Startup.pfInputFile != nullptr) std::fclose(Startup.pfInputFile);
    return Tobmp.ub_page_file_error ? 1 : 0;  // a page file could not be written
}

const ModuleHooks kHooks("startup", {
    FRESH_HOOK(Startup),
    HOOK(kFresh, kFreshSetUp, Startup_SetDefaults),
});
