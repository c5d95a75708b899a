/*
 * Chooses between the token in the environment and the one in the stored configuration, printing
 * the user's instructions when neither can be used.
 */
#include "cli/access_token.h"

#include "base/token_form.h"
#include "cli/console.h"
#include "cli/notices.h"
#include "config/config.h"

namespace kavelo {

Result<AccessToken> LoadAccessToken(const Environment& env, bool checkStoredForm) {
  if (!env.token.empty()) {
    // A malformed environment token ends the call; it does not fall back to the stored one.
    if (!IsWellFormedToken(env.token)) {
      Print("❌ Invalid token in KAVELO_TOKEN\n\n");
      Print("The token in the environment variable KAVELO_TOKEN appears to be invalid.\n");
      Print("Please set it to the token you were given, or unset it to use kavelo init's.\n");
      return Fail("invalid token");
    }
    return AccessToken{env.token, true};
  }
  Config config(env.home);
  // The load error itself is dropped: whatever went wrong, the caller gets the notice's error.
  if (!config.Load()) return Fail(NoConfigurationNotice().error());
  if (checkStoredForm && !config.IsValidToken()) {
    Print("❌ Invalid token in configuration\n\n");
    Print("Your stored token appears to be invalid.\n");
    Print("Please run: kavelo init\n");
    return Fail("invalid token");
  }
  return AccessToken{config.Token, false};
}

}  // namespace kavelo
