// tallydb init: the data folder and its missing tables.
#include <cstdio>

#include "commands.h"
#include "data/dbase/schema.h"
#include "data/dbase/sharedfolder.h"

namespace tally::tallydb {

int runInit(const Args& args) {
    const std::string dir = dataFolderArg(args);
    if (dir.empty())
        return fail("HOME is not set; name the data folder: tallydb init DIR");
    // A share that is not mounted is not filled with tables of this computer's own.
    if (!args.has("force"))
        if (const std::string share = dbase::shareNotMounted(dir); !share.empty())
            return fail(dir + ": the shared folder is not there (is the share mounted?): " + share +
                        ". Mount it first; --force creates the folder here all the same");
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
