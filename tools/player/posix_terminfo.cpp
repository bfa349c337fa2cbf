// tools/player/posix_terminfo.cpp: the terminal library's calls for playcmf, loaded the first
// time a terminal is looked up. Quiet play (the jukebox's way) and play into a file or a pipe
// never look one up, and no longer map the library at each start (it took about 0.07 ms of it).
#include <dlfcn.h>

#include <bit>
#include <optional>

#include "console/terminfo_calls.h"

namespace {

template <typename Call> bool Find(void* library, const char* name, Call& call)
{
    void* found = dlsym(library, name);
    call = std::bit_cast<Call>(found);
    return found != nullptr;
}

std::optional<TerminfoCalls> Load()
{
    // Kept for the rest of the run: the codes are worked out from it more than once.
    void* library = dlopen(JUKEBOX_TINFO_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::nullopt;
    TerminfoCalls calls{};
    if (Find(library, "setupterm", calls.setupterm) && Find(library, "tigetstr", calls.tigetstr) &&
        Find(library, "tigetnum", calls.tigetnum) && Find(library, "tigetflag", calls.tigetflag) &&
        Find(library, "tiparm", calls.tiparm) && Find(library, "del_curterm", calls.del_curterm) &&
        Find(library, "cur_term", calls.cur_term))
        return calls;
    dlclose(library);
    return std::nullopt;
}

} // namespace

const TerminfoCalls* Terminfo()
{
    static const std::optional<TerminfoCalls> calls = Load();
    return calls ? &*calls : nullptr;
}
