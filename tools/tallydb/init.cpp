// tallydb init: the data folder and its missing tables.
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "data/dbase/schema.h"

namespace tally::tallydb {

int runInit(const Args& args) {
    std::string dir;
    if (!args.positional.empty()) {
        dir = args.positional[0];
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return fail("HOME is not set; name the data folder: tallydb init DIR");
        dir = std::string(home) + "/Tally";
    }
    const dbase::DataFolderInit init = dbase::initDataFolder(dir);
    if (!init.folder)
        return fail(init.folder);
    int rc = 0;
    for (const auto& t : init.tables) {
        switch (t.outcome) {
            case dbase::TableInit::Outcome::Existed:
                std::printf("%s: exists, left as it is\n", t.path.c_str());
                break;
            case dbase::TableInit::Outcome::Created:
                std::printf("%s: created\n", t.path.c_str());
                break;
            case dbase::TableInit::Outcome::Failed:
                rc = fail(t.failure);
                break;
        }
    }
    return rc;
}

}  // namespace tally::tallydb
