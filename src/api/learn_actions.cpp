/*
 * Binds the two forgetting actions to the learning subsystem; each handler ignores the server,
 * makes one call into the learn module and returns a fixed success message.
 */
#include "api/learn_actions.h"

#include "learn/app_prefs.h"
#include "learn/learned.h"

namespace api {

namespace {

ActionReply forget(Server&, const util::json&) {
  learn::forgetLearned();
  return succeeded("Autopilot forgot what it learned – it starts learning this PC again.");
}

ActionReply resetApp(Server&, const util::json& body) {
  learn::resetAppPrefs(textParam(body, "key"));
  return succeeded("Back to your usual settings for this app.");
}

}  // namespace

util::Registration learnRegistration(Server& server) {
  return actionRegistration("learning", {{"learn.forget", forget}, {"learn.resetApp", resetApp}},
                            server);
}

}  // namespace api
