#pragma once

// `artwork ID OUT.png` writes one embedded image exactly as decoded (full pixel size);
// `artwork --all DIR` writes all of them as DIR/ID.png. `argv[0]` is "artwork".
// Returns a process exit code (0 success, 1 failure, 2 usage) and reports on stderr.
int runArtworkCommand(int argc, char** argv);
