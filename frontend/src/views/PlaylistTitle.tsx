import { useEffect, useRef, useState, type KeyboardEvent } from "react";

const titleClass = "truncate font-serif text-7xl short:text-5xl leading-[0.95] font-normal tracking-tight";

/** What renaming a title needs: whether it is being edited, a way to start
 * and end that, and the rename itself, which may refuse a name. */
export interface TitleRename {
  editing: boolean;
  setEditing: (editing: boolean) => void;
  rename: (name: string) => boolean;
}

/** The field a title is edited in: Enter or leaving it saves, Escape
 * cancels; a refused name leaves the old one in place. */
function TitleField({ title, rename, setEditing }: { title: string } & Omit<TitleRename, "editing">) {
  const [typed, setTyped] = useState(title);
  const field = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => field.current?.select(), []);

  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    if (save) rename(typed);
    setEditing(false);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") finish(true);
    else if (event.key === "Escape") {
      // Escape here ends the editing only: no selection or dialog hears it.
      event.stopPropagation();
      event.nativeEvent.stopImmediatePropagation();
      finish(false);
    }
  };
  return (
    <input
      ref={field}
      aria-label="Playlist name"
      value={typed}
      onChange={(event) => setTyped(event.target.value)}
      onKeyDown={onKeyDown}
      onBlur={() => finish(true)}
      className={`${titleClass} -mx-2 w-full rounded-2xl bg-white/5 px-2 ring-1 ring-white/15 outline-none focus:ring-primary/60`}
    />
  );
}

/** A header's title; with a rename, a double-click edits it in place. */
export function PlaylistTitle({ title, rename }: { title: string; rename?: TitleRename }) {
  if (rename?.editing) return <TitleField title={title} rename={rename.rename} setEditing={rename.setEditing} />;
  return (
    <h1
      className={titleClass}
      title={rename ? "Double-click to rename" : undefined}
      onDoubleClick={rename ? () => rename.setEditing(true) : undefined}
    >
      {title}
    </h1>
  );
}
