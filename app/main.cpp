#include <FL/Fl.H>
// The scene's headers need GLEW ahead of any gl.h.
#include <GL/glew.h>

#include <cstdio>

#include "Application.h"
#include "DisplayConnection.h"
#include "Revolution.h"
#include "Scene.h"
#include "vault.h"

int main(int, char**) {
  // Messages on standard output ("Cannot open curve file.") must appear as
  // they happen also when it is a pipe or a file (a launcher's log, a
  // terminal multiplexer), not all at once when the program ends.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  // Command-line arguments are accepted and ignored. Without an X display
  // the toolkit would die deep inside its first window; say so plainly.
  if (!connectToDisplay()) {
    fprintf(stderr, "vexel: cannot open an X display (is DISPLAY set?)\n");
    return 1;
  }

#ifdef VEXEL_VAULT_BUILDER
  // The vault-building program records every shader text of the first load
  // and writes "shaders.cpp" from them; the standard program never does.
  startVaultRecording();
#endif
  Fl::gl_visual(FL_RGB);
  openDefaultCurveFile();
  int status;
  {
    Application application;
    application.setModel(new Scene);
    status = application.run();
  }
  return status;
}
