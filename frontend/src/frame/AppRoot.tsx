import { LucideProvider } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { FaultBoundary } from "../components/FaultBoundary";
import { loadLibraryOnce } from "../store/appStore";
import { missingToolsOnce } from "../store/toolCheck";
import { MainFrame } from "./MainFrame";
import { FrameSlotsProvider, type FrameSlots } from "./slots";

/** Waits for the library and the tool check, then shows the set-up screen or
 * the main frame. Until both have settled the window stays an empty
 * background, so the frame never appears half filled. A fault that no part
 * of the frame caught shows as a message rather than an empty window. */
export function AppRoot({ slots = {} }: { slots?: FrameSlots }) {
  const [ready, setReady] = useState(false);
  const [missing, setMissing] = useState<string[]>([]);
  const started = useRef(false);

  useEffect(() => {
    // Once per page life, also when a development render runs effects twice.
    if (started.current) return;
    started.current = true;
    const toolCheck = missingToolsOnce().then(setMissing);
    void Promise.allSettled([loadLibraryOnce(), toolCheck]).then(() => setReady(true));
  }, []);

  let content;
  if (!ready) content = <div className="h-full bg-background" />;
  else if (missing.length > 0 && slots.setupScreen) {
    const SetupScreen = slots.setupScreen;
    content = <SetupScreen missing={missing} done={() => setMissing([])} />;
  } else content = <MainFrame />;
  return (
    <FrameSlotsProvider value={slots}>
      <LucideProvider strokeWidth={1.5}>
        <FaultBoundary place="the window">{content}</FaultBoundary>
      </LucideProvider>
    </FrameSlotsProvider>
  );
}
