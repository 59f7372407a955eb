#pragma once

#include <functional>

#include "desktop/command_dispatcher.h"
#include "desktop/page_grant.h"
#include "shell/app_builder.h"

namespace orvexia {

// The page's door as a whole: calls named "<facility>|<command>" are the
// framework's functions, checked against the page grant and served by the
// host's facilities; every other name is one of the program's own commands and
// goes to the dispatcher.
class PageFunctions final : public CommandHandler {
  public:
    // `facilities` gives the host's facilities once the application exists (null
    // before); `saved_paths` records the save dialog's answers for every writer.
    PageFunctions(CommandHandler& commands, PageGrant grant,
                  std::function<shell::Facilities*()> facilities, SaveDialogPaths& saved_paths)
        : commands_(commands),
          grant_(std::move(grant)),
          facilities_(std::move(facilities)),
          saved_paths_(saved_paths) {}

    void invoke(const CommandCall& call, CommandReply reply) override;

  private:
    CommandResult serve(const GrantEntry& entry, const Json& args);

    CommandHandler& commands_;
    PageGrant grant_;
    std::function<shell::Facilities*()> facilities_;
    SaveDialogPaths& saved_paths_;
};

}  // namespace orvexia
