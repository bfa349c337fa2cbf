// console/terminfo_linked.cpp: the terminal library's calls, linked into the program.
#include "console/terminfo_calls.h"

#include <term.h>

const TerminfoCalls* Terminfo()
{
    static const TerminfoCalls calls = {setupterm, tigetstr,    tigetnum, tigetflag,
                                        tiparm,    del_curterm, &cur_term};
    return &calls;
}
