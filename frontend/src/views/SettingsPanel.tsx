import { ArrowDownToLine, Radio, type LucideIcon } from "lucide-react";
import { useId } from "react";
import { cn } from "../components/cn";
import { SelectMenu } from "../components/SelectMenu";
import { appStore, useAppStore, type PlayMode } from "../store/appStore";
import { cacheLimitChoices } from "../store/preferences";

const modes: { mode: PlayMode; label: string; icon: LucideIcon; tooltip: string }[] = [
  { mode: "stream", label: "Stream", icon: Radio, tooltip: "Play straight from YouTube. Nothing is saved to disk." },
  {
    mode: "download",
    label: "Download",
    icon: ArrowDownToLine,
    tooltip: "Save every song you play, for instant replays and offline listening.",
  },
];

function ModeGroup({ current }: { current: PlayMode }) {
  const name = useId();
  return (
    <div
      role="radiogroup"
      aria-label="Playback mode"
      className="grid grid-cols-2 gap-1 rounded-full bg-white/4 p-1 ring-1 ring-white/6"
    >
      {modes.map(({ mode, label, icon: Icon, tooltip }) => {
        const chosen = mode === current;
        return (
          <label
            key={mode}
            title={tooltip}
            className={cn(
              "flex h-8 cursor-pointer items-center justify-center gap-1.5 rounded-full text-xs font-medium transition duration-300 ease-spring has-[:focus-visible]:outline-2 has-[:focus-visible]:outline-ring",
              chosen ? "bg-white/10 text-white" : "text-muted-foreground hover:text-white",
            )}
          >
            <input
              type="radio"
              name={name}
              value={mode}
              checked={chosen}
              onChange={() => appStore.getState().setMode(mode)}
              className="sr-only"
            />
            <Icon aria-hidden className={cn("size-3.5", chosen && "text-primary")} />
            {label}
          </label>
        );
      })}
    </div>
  );
}

const limitChoices = cacheLimitChoices.map((choice) => ({ value: String(choice.bytes), label: choice.label }));

function LimitRow({ limit }: { limit: number }) {
  return (
    <div
      title="When full, the songs you played longest ago are removed. They download again if you play them."
      className="px-3 text-xs text-muted-foreground"
    >
      <SelectMenu
        label="Keep up to"
        value={String(limit)}
        choices={limitChoices}
        onChange={(event) => void appStore.getState().chooseCacheLimit(Number(event.target.value))}
      />
    </div>
  );
}

/** Stream or download, and in download mode how much disk songs may take. */
export function SettingsPanel() {
  const mode = useAppStore((s) => s.mode);
  const limit = useAppStore((s) => s.cacheLimit);
  return (
    <section aria-label="Settings" className="mt-3 grid gap-2 border-t border-white/6 pt-3">
      <ModeGroup current={mode} />
      {mode === "download" && <LimitRow limit={limit} />}
    </section>
  );
}
