#pragma once

namespace storvane {

class TStoryForm;

/**
 * What SIGTERM or SIGINT does to the editor: the story's unsaved text is
 * kept as the window's recovery copy, the main window closes without
 * asking (nobody can answer at a logout), and the event loop ends with
 * status 0, as after File Exit.
 */
void CloseForTermination(TStoryForm &form);

/**
 * Installs the termination handlers and watches them from the event loop,
 * which calls CloseForTermination when one arrives; a signal that came
 * before this call is acted on as soon as the event loop runs.
 */
void CloseOnTerminationSignals(TStoryForm &form);

} // namespace storvane
