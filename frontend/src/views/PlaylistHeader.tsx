import type { ReactNode } from "react";
import { Chip } from "../components/Chip";
import { stagger } from "../components/stagger";
import { PlaylistTitle, type TitleRename } from "./PlaylistTitle";

interface PlaylistHeaderProps {
  /** 0 to 359; tints the glow behind the header. */
  hue: number;
  cover: ReactNode;
  label: string;
  title: string;
  subtitle: string;
  actions?: ReactNode;
  /** Set where the title can be renamed in place. */
  rename?: TitleRename;
}

/** The large header of the playlist and downloads views. */
export function PlaylistHeader({ hue, cover, label, title, subtitle, actions, rename }: PlaylistHeaderProps) {
  return (
    <header className="relative isolate overflow-hidden rounded-t-[1.75rem] px-10 pt-16 pb-10 short:pt-8 short:pb-6">
      {/* The glow reaches far below the header, which clips it: faded out
          towards the header's bottom edge, it ends without a seam there. */}
      <div aria-hidden className="pointer-events-none absolute inset-0 -z-10 mask-b-from-40%">
        <div
          data-testid="header-glow"
          className="absolute -top-40 -left-20 size-[40rem] rounded-full opacity-50 blur-[120px]"
          style={{ backgroundColor: `hsl(${hue} 60% 45%)` }}
        />
      </div>
      <div className="flex items-end gap-10">
        <div className="rise shrink-0 rounded-[2rem] bg-white/5 p-1.5 shadow-[0_40px_80px_-24px_#000000cc] ring-1 ring-white/10">
          {cover}
        </div>
        <div style={stagger(1)} className="rise min-w-0 flex-1">
          <Chip text={label} />
          <div className="mt-4 short:mt-3">
            <PlaylistTitle title={title} rename={rename} />
          </div>
          <p className="mt-2 text-sm text-white/60">{subtitle}</p>
          {actions && <div className="mt-7 flex items-center gap-3 short:mt-4">{actions}</div>}
        </div>
      </div>
    </header>
  );
}
