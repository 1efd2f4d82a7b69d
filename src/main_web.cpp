// The program's entry in a web page: the web host shows the software PC, and
// the settings program runs on it, on the file the page was given. The page
// starts a new instance of the module for every run, with "-C IMAGE::DIR"
// when the file is a disk image and bvq.exe lies inside it.
#include <cstring>

#include "console/console.h"
#include "settings/settings.h"
#include "target/target.h"
#include "web/web.h"
#include "where/where.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "-C") == 0) {
        image::Location where = where::resolve(argv[2]);
        // An image the folder does not hold is named all the same, so that the
        // load says what is missing rather than reading the folder's bvq.exe.
        if (!where.in_image)
            where = image::locate(argv[2], [](const std::string&) {
                return image::PathKind::REGULAR_FILE;
            });
        if (where.in_image) target::set_where(where);
    }
    static web::WebHost host;
    pc::machine().reset(&host);
    console::exit_program(settings::program_main());
}
