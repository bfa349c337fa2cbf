// tools/zip/legacy_methods.cpp: the names of the DOS-era ZIP methods, as listings show them.
#include "tools/zip/legacy_methods.h"

const char* LegacyMethodName(int method)
{
    switch (method) {
    case 1: return "Shrunk";
    case 2: return "Reduced1";
    case 3: return "Reduced2";
    case 4: return "Reduced3";
    case 5: return "Reduced4";
    case 6: return "Imploded";
    default: return nullptr;
    }
}
