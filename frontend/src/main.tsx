import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./theme/fonts";
import "./theme/index.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <div />
  </StrictMode>,
);
