// The program's entry in a web page: the web host shows the software PC, and
// the settings program runs on it, on the file the page was given. The page
// starts a new instance of the module for every run.
#include "console/console.h"
#include "settings/settings.h"
#include "web/web.h"

int main() {
    static web::WebHost host;
    pc::machine().reset(&host);
    console::exit_program(settings::program_main());
}
