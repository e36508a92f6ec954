import { LoaderCircle, Search as SearchIcon } from "lucide-react";
import { useState, type FormEvent } from "react";
import { cn } from "../components/cn";
import { stagger } from "../components/stagger";
import * as backend from "../store/backend";
import { appStore, useAppStore, useDownloadedSongs } from "../store/appStore";
import { TrackList } from "../tracks/TrackList";
import { moodSuggestions, searchQuery } from "./search";

function Suggestions({ search }: { search: (text: string) => void }) {
  return (
    <section aria-labelledby="mood-suggestions" className="px-10 pt-6">
      <h2 id="mood-suggestions" className="eyebrow">
        Try a mood
      </h2>
      <ul className="mt-4 flex max-w-3xl flex-wrap gap-2">
        {moodSuggestions.map((mood, i) => (
          <li key={mood} style={stagger(i)} className="rise">
            <button
              type="button"
              onClick={() => search(mood)}
              className="h-11 rounded-full bg-white/4 px-5 text-sm ring-1 ring-white/8 transition duration-500 ease-spring hover:bg-white/9 hover:ring-primary/30 active:scale-[0.97]"
            >
              {mood}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function Results() {
  const lastQuery = useAppStore((s) => s.lastQuery);
  const results = useAppStore((s) => s.results);
  const downloads = useDownloadedSongs();
  return (
    <section aria-labelledby="search-results">
      <div className="mb-4 flex items-baseline gap-3 px-10">
        <h2 id="search-results" className="font-serif text-3xl font-normal tracking-tight">
          Songs
        </h2>
        <p className="text-sm text-muted-foreground">
          {results.length} results for “{lastQuery}”
        </p>
      </div>
      <TrackList key={lastQuery} songs={results} upNext={downloads} label={`Results for ${lastQuery}`} />
    </section>
  );
}

/** Finds songs for a mood. The store keeps the last successful search, so
 * coming back shows it again. */
export function SearchView() {
  const lastQuery = useAppStore((s) => s.lastQuery);
  const hasResults = useAppStore((s) => s.results.length > 0);
  const [text, setText] = useState(lastQuery);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [focused, setFocused] = useState(false);

  const search = async (typed: string) => {
    const query = searchQuery(typed);
    if (query === null) return;
    setText(query);
    setLoading(true);
    setError("");
    try {
      appStore.getState().setSearch(query, await backend.Search(query));
    } catch (reason) {
      setError(String(reason));
    } finally {
      setLoading(false);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    void search(text);
  };

  return (
    <div>
      <form
        role="search"
        onSubmit={submit}
        className="sticky top-0 z-10 rounded-t-[1.75rem] bg-linear-to-b from-[#0d0b0a] via-[#0d0b0a]/90 to-transparent [mask-image:linear-gradient(to_bottom,black_75%,transparent)] px-10 pt-14 pb-6 backdrop-blur-md"
      >
        <div
          className={cn(
            "flex items-center gap-4 border-b pt-3 pb-3 transition-colors duration-500",
            focused ? "border-primary/60" : "border-white/10",
          )}
        >
          <SearchIcon aria-hidden className="size-7 shrink-0 text-muted-foreground" />
          <input
            autoFocus
            type="search"
            aria-label="Search songs"
            value={text}
            onChange={(event) => setText(event.target.value)}
            onFocus={() => setFocused(true)}
            onBlur={() => setFocused(false)}
            placeholder="What are you in the mood for?"
            className="min-w-0 flex-1 bg-transparent font-serif text-5xl tracking-tight outline-none placeholder:text-white/25 placeholder:italic [&::-webkit-search-cancel-button]:hidden"
          />
          {loading && (
            <LoaderCircle role="img" aria-label="Searching" className="size-6 shrink-0 animate-spin text-primary" />
          )}
        </div>
      </form>

      {error !== "" && (
        <p role="alert" className="px-10 text-sm text-destructive">
          {error}
        </p>
      )}
      {error === "" && hasResults && <Results />}
      {error === "" && !loading && lastQuery !== "" && !hasResults && (
        <p className="px-10 text-muted-foreground">Nothing for “{lastQuery}”. Try another spelling.</p>
      )}
      {lastQuery === "" && !loading && <Suggestions search={(mood) => void search(mood)} />}
    </div>
  );
}
