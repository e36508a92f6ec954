import { ArrowDownToLine, House, Import, Plus, Search, type LucideIcon } from "lucide-react";
import { useState } from "react";
import { appStore, useAppStore, useDownloadedCount, type View } from "../store/appStore";
import { NavItem } from "./NavItem";
import { PlaylistList } from "./PlaylistList";
import { Slot, useFrameSlots } from "./slots";

const navigation: { label: string; icon: LucideIcon; view: View; counted?: boolean }[] = [
  { label: "Listen now", icon: House, view: { kind: "home" } },
  { label: "Search", icon: Search, view: { kind: "search" } },
  { label: "Downloads", icon: ArrowDownToLine, view: { kind: "downloads" }, counted: true },
];

const setView = (view: View) => appStore.getState().setView(view);
const openPlaylist = (id: string) => setView({ kind: "playlist", id });

function HeadingButton({
  icon: Icon,
  label,
  tooltip,
  onClick,
}: {
  icon: LucideIcon;
  label: string;
  tooltip: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={tooltip}
      onClick={onClick}
      className="group grid size-7 place-items-center rounded-full bg-white/4 ring-1 ring-white/6 transition hover:bg-white/10 active:scale-95"
    >
      <Icon aria-hidden className="size-3.5 text-muted-foreground transition group-hover:text-white" />
    </button>
  );
}

function EmptyPlaylists({ onCreate, onImport }: { onCreate: () => void; onImport: () => void }) {
  return (
    <div className="grid gap-2">
      <button
        type="button"
        onClick={onCreate}
        className="w-full rounded-2xl border border-dashed border-white/10 p-4 text-left transition hover:bg-white/4"
      >
        <span className="block font-serif text-xl italic">Start a playlist</span>
        <span className="mt-1 block text-xs text-muted-foreground">Gather songs for a mood, a drive, a night.</span>
      </button>
      <button
        type="button"
        onClick={onImport}
        className="flex items-center gap-2 rounded-full px-3 py-1.5 text-xs text-muted-foreground transition hover:text-white"
      >
        <Import aria-hidden className="size-3.5" />
        Import from Spotify
      </button>
    </div>
  );
}

export function Sidebar() {
  const view = useAppStore((s) => s.view);
  const playlists = useAppStore((s) => s.playlists);
  const importing = useAppStore((s) => s.importing);
  const downloadCount = useDownloadedCount();
  const slots = useFrameSlots();
  const [newPlaylistOpen, setNewPlaylistOpen] = useState(false);
  const [exportHelpOpen, setExportHelpOpen] = useState(false);

  // Views compare by their serialised text: kind first, then id.
  const current = JSON.stringify(view);
  const isCurrent = (candidate: View) => JSON.stringify(candidate) === current;
  const openNewPlaylist = () => setNewPlaylistOpen(true);
  const openExportHelp = () => setExportHelpOpen(true);

  return (
    <aside
      aria-label="Library"
      className="flex min-h-0 min-w-0 flex-col rounded-[1.75rem] bg-white/3 p-3 ring-1 ring-white/6 no-drag"
    >
      <div className="px-3 pt-11 pb-6 drag-region">
        <span className="font-serif text-[2rem] leading-none tracking-tight italic">
          mervo<span className="text-primary not-italic">.</span>
        </span>
      </div>

      <nav aria-label="Navigation" className="grid gap-0.5">
        {navigation.map(({ label, icon, view: target, counted }) => (
          <NavItem
            key={label}
            icon={icon}
            label={label}
            count={counted ? downloadCount : 0}
            active={isCurrent(target)}
            onClick={() => setView(target)}
          />
        ))}
      </nav>

      <div className="mt-8 mb-2 flex items-center justify-between pl-3">
        <h2 className="eyebrow">Playlists</h2>
        <div className="flex gap-1.5">
          <HeadingButton
            icon={Import}
            label="Import Spotify playlists"
            tooltip="Import Spotify playlists (CSV)"
            onClick={openExportHelp}
          />
          <HeadingButton icon={Plus} label="Create playlist" tooltip="Create playlist" onClick={openNewPlaylist} />
        </div>
      </div>

      <PlaylistList
        playlists={playlists}
        importing={importing}
        isCurrent={isCurrent}
        onOpen={openPlaylist}
        empty={<EmptyPlaylists onCreate={openNewPlaylist} onImport={openExportHelp} />}
      />

      <Slot component={slots.settingsPanel} />
      <Slot component={slots.updateNotice} />
      <Slot component={slots.newPlaylistDialog} open={newPlaylistOpen} onOpenChange={setNewPlaylistOpen} />
      <Slot component={slots.exportHelpDialog} open={exportHelpOpen} onOpenChange={setExportHelpOpen} />
      <Slot component={slots.importPreviewDialog} />
    </aside>
  );
}
