#!/usr/bin/env python3
"""Checks that the interpreter keeps its mutable data in module states.

Every symbol in a writable data section (.data, .bss and their thread-local forms) of the
interpreter's object files must be a module state that its module registers with FRESH_HOOK in
src/ (so that the registry's kFresh restores it), or be on the allow-list below with its reason.
Then every program that links the interpreter must carry every module's hook registration
(`kHooks`): a registration the linker dropped would leave its module out of every flow.

    scripts/check_state.py BUILD_FOLDER
"""
import glob
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Writable data that is not a module state: (source file, demangled name), both regular
# expressions, and the reason it stays apart. An entry names its file, so that a like-named
# variable elsewhere is not let through with it.
ALLOWED = [
    (r'src/.*', r'kHooks', "a module's hook registration: it links itself into the registry"),
    (r'src/base/hooks\.cpp', r'\(anonymous namespace\)::g_(first|changes|sorted|eventsRun)', 'the hook registry itself'),
    (r'src/base/arena\.cpp', r'\(anonymous namespace\)::g_arena|ArBounds',
     "the job arena: its life cycle is ar_Create / ar_Destroy, which the power-on guard drives; "
     'kFresh leaves it alone'),
    (r'src/base/arena\.cpp', r'.*SpareNodes<.*>::Spares\(\)::pool',
     "the arena's spare free-list nodes: raw memory kept for reuse, holding nothing of a job"),
    (r'src/base/page_control\.cpp', r'\(anonymous namespace\)::Handles\(\)::handles',
     "the handles of the page records' release functions: a process-wide table, a handle stays "
     'valid as long as the process runs'),
    (r'src/host/common_if\.cpp', r'\(anonymous namespace\)::g_(stdoutWatched|lastStdoutByte)',
     "the process's stdout, replaced once at start-up by a stream that remembers the last byte "
     "written; not a job's state"),
    (r'src/platform/ft_library\.cpp', r'pf_FreeType\(\)::library', "the process's FreeType library, made once on first use"),
    (r'src/platform/csp_player\.cpp', r'CspDoChar\(.*\)::collector',
     "one character's outline steps: scratch that every call refills, kept only for its capacity"),
    (r'src/contone/.*', r'.*::map', "an image kernel's row map: per-thread scratch, refilled by every call"),
    (r'src/fonts/engine/scalable_frontend\.cpp', r'.*SetCharNames\(\)::names', 'a constant table, built once on first use'),
    (r'src/fonts/rq_request\.cpp', r'.*::byUnicode', 'a constant table, built once on first use'),
    (r'src/fonts/ss_mapping\.cpp', r'.*PlainUserList\(\)::list', 'a constant table, built once on first use'),
    (r'src/pcl/job/report_pages\.cpp', r'.*::ubaOpcCleanImage', 'a constant image, built once on first use'),
    (r'src/fonts/fi_romscan\.cpp', r'\(anonymous namespace\)::g_scanKeeper',
     "the in-process harness's keeper of the font ROM scan: installed once per process, not a job's state"),
    (r'src/pcl/job/emu_entry\.cpp', r'\(anonymous namespace\)::g_powerUpKeeper',
     "the in-process harness's keeper of the power-up: installed once per process, not a job's state"),
    (r'src/graphics/pm_printmodel\.cpp', r'.*pm_BuildResidentTiles\(.*\)::images',
     'a constant image of the resident tiles, built once on first use'),
    (r'src/graphics/color_dither\.cpp', r'.*ExpandGrayToDither\(.*\)::memo',
     'the last grey tile and everything it was made from, checked against them at every use: a '
     'cache of a function of its arguments'),
    (r'src/graphics/prc_decode\.cpp', r'\(anonymous namespace\)::(PermuteAvailable|WindowsAvailable)\(\)::available',
     'what the processor has, asked for every row and worked out once: a fact of the machine, not '
     "of a job"),
    (r'src/.*', r'DW\.ref\..*', "the compiler's reference to the personality routine or an exception's type"),
    (r'src/.*', r'__odr_asan\..*', "AddressSanitizer's one-definition marker of a global"),
]

WRITABLE = re.compile(r'^\.(t?data|t?bss)(\.|$)')
READ_ONLY_AFTER_RELOCATION = re.compile(r'^\.data\.rel\.ro(\.|$)')


def states():
    """The state instances that some module of src/ registers with FRESH_HOOK."""
    found = set()
    for path in glob.glob(os.path.join(ROOT, 'src', '**', '*.cpp'), recursive=True):
        found.update(re.findall(r'FRESH_HOOK(?:_BY(?:_KEEPING)?)?\((\w+)[,)]', open(path, errors='replace').read()))
    return found


def registering_sources():
    return sorted(p for p in glob.glob(os.path.join(ROOT, 'src', '**', '*.cpp'), recursive=True)
                  if re.search(r'\bModuleHooks kHooks\(', open(p, errors='replace').read()))


def writable_symbols(objects):
    """(object, demangled name) of each data symbol in a writable section."""
    out = subprocess.run(['objdump', '-t', '-w', '-C'] + objects, capture_output=True, text=True, check=True)
    current = None
    for line in out.stdout.split('\n'):
        m = re.match(r'^(\S+\.o):\s+file format', line)
        if m:
            current = m.group(1)
            continue
        parts = line.split(None, 5)
        # address, flags..., section, size, name: the flags column holds spaces, so split on the section
        m = re.match(r'^[0-9a-f]+ (.{7}) (\S+)\t[0-9a-f]+ (.*)$', line)
        if not m or 'O' not in m.group(1):
            continue
        section, name = m.group(2), m.group(3)
        if not WRITABLE.match(section) or READ_ONLY_AFTER_RELOCATION.match(section):
            continue
        name = re.sub(r'^\.hidden ', '', name)
        yield current, name


def owner(name):
    """The object a guard variable guards; the name itself otherwise."""
    m = re.match(r'^guard variable for (.*)$', name)
    return m.group(1) if m else name


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else 'build-test'
    objects = sorted(glob.glob(os.path.join(build, 'CMakeFiles', 'pcl5e_layer_*.dir', '**', '*.o'), recursive=True))
    objects += sorted(glob.glob(os.path.join(build, 'CMakeFiles', 'pcl5e.dir', '**', '*.o'), recursive=True))
    if not objects:
        sys.exit(f'check_state: no object files of the interpreter in {build}')
    registered = states()
    allowed = [(re.compile(f + r'\.o$'), re.compile(p + r'$'), why) for f, p, why in ALLOWED]
    faults = []
    for obj, name in writable_symbols(objects):
        base = owner(name)
        plain = re.sub(r'^\(anonymous namespace\)::', '', base)
        if plain in registered:
            continue
        source = re.sub(r'^.*?\.dir/', '', obj)
        if any(frx.match(source) and rx.match(base) for frx, rx, _ in allowed):
            continue
        faults.append(f'{os.path.relpath(obj, build)}: {name}')

    # Every program that links the interpreter carries every module's registration.
    expected = len(registering_sources())
    for program in programs(build):
        out = subprocess.run(['nm', '-C', program], capture_output=True, text=True).stdout
        if not re.search(r' T hk_Run\(', out):
            continue
        count = len(re.findall(r' [bBdD] kHooks$', out, re.M))
        if count != expected:
            faults.append(f'{os.path.relpath(program, build)}: {count} module registrations linked, '
                          f'{expected} in src/ (link the interpreter whole)')

    if faults:
        print('Writable data outside the module states (gather it into its module\'s state and '
              'register FRESH_HOOK, or allow it in scripts/check_state.py with its reason):')
        print('\n'.join(sorted(set(faults))))
        sys.exit(1)
    print(f'Every writable global of the interpreter is a registered module state ({len(registered)} '
          f'states) or allowed; every program links all {expected} registrations.')


def programs(build):
    """The executables of the build folder, less the layer checks (each links a part of the
    interpreter on purpose: a layer and the layers under it)."""
    for path in glob.glob(os.path.join(build, '**', '*'), recursive=True):
        if os.path.isfile(path) and os.access(path, os.X_OK) and not path.endswith(('.sh', '.py')) \
                and '/CMakeFiles/' not in path and not os.path.basename(path).startswith('pcl5e_layer_check_'):
            with open(path, 'rb') as f:
                if f.read(4) == b'\x7fELF':
                    yield path


if __name__ == '__main__':
    main()
