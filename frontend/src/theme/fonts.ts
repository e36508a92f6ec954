// The font files ship inside the program, next to the script: the page never
// reaches the internet. Geist covers latin, latin-ext, cyrillic(-ext) and
// vietnamese as one variable face; Instrument Serif only the latin subsets.
import "@fontsource-variable/geist";
import "@fontsource/instrument-serif/400.css";
import "@fontsource/instrument-serif/400-italic.css";
