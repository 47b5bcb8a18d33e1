"""Where Wine is: its 64-bit loader (Debian ships it outside PATH) and the wineserver that
belongs to it, so that the server a test ends is the one that ran."""
import os
import shutil


def find_wine():
    for candidate in ("wine64", "/usr/lib/wine/wine64", "/usr/lib/x86_64-linux-gnu/wine/wine64",
                      "wine"):
        found = shutil.which(candidate)
        if found:
            return found
    return None


WINE = find_wine()
WINESERVER = next((p for p in (os.path.join(os.path.dirname(WINE or ""), "wineserver"),
                               shutil.which("wineserver") or "") if os.access(p, os.X_OK)), None)
