// The page's entry: a small script that starts what the boot waits for, the
// library and the tool check, and then fetches and sets up the rest of the
// page while they are on their way.
import { installBrowserChromeGuard } from "./frame/browserChrome";
import { installWindowDrag } from "./frame/windowDrag";
import { missingToolsOnce } from "./store/toolCheck";
import { loadLibraryOnce } from "./store/appStore";
import { startSession } from "./store/session";
import "./theme/fonts";
import "./theme/index.css";

// Takes the token out of the address bar before anything else runs, and
// trades it for the cookie that the audio element needs.
startSession().catch((reason: unknown) => console.error("session:", reason));

installWindowDrag();
installBrowserChromeGuard();

// The frame waits for this same load and opens also when it fails.
loadLibraryOnce().catch(() => {});
void missingToolsOnce();

void import("./page").then(({ showPage }) => showPage(document.getElementById("root")!));
