import type { ReactNode } from "react";
import { Chip } from "../components/Chip";
import { stagger } from "../components/stagger";

interface PlaylistHeaderProps {
  /** 0 to 359; tints the glow behind the header. */
  hue: number;
  cover: ReactNode;
  label: string;
  title: string;
  subtitle: string;
  actions?: ReactNode;
}

/** The large header of the playlist and downloads views. */
export function PlaylistHeader({ hue, cover, label, title, subtitle, actions }: PlaylistHeaderProps) {
  return (
    <header className="relative isolate overflow-hidden px-10 pt-16 pb-10 short:pt-8 short:pb-6">
      <div
        aria-hidden
        data-testid="header-glow"
        className="absolute -top-40 -left-20 -z-10 size-[40rem] rounded-full opacity-50 blur-[120px]"
        style={{ backgroundColor: `hsl(${hue} 60% 45%)` }}
      />
      <div className="flex items-end gap-10">
        <div className="rise shrink-0 rounded-[2rem] bg-white/5 p-1.5 shadow-[0_40px_80px_-24px_#000000cc] ring-1 ring-white/10">
          {cover}
        </div>
        <div style={stagger(1)} className="rise min-w-0 flex-1">
          <Chip text={label} />
          <h1 className="mt-4 truncate font-serif text-7xl short:mt-3 short:text-5xl leading-[0.95] font-normal tracking-tight">{title}</h1>
          <p className="mt-2 text-sm text-white/60">{subtitle}</p>
          {actions && <div className="mt-7 short:mt-4 flex items-center gap-3">{actions}</div>}
        </div>
      </div>
    </header>
  );
}
