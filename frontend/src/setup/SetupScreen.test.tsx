import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, test, vi } from "vitest";
import * as backend from "../store/backend";
import { SetupScreen } from "./SetupScreen";

vi.mock("../store/backend");
const mocked = vi.mocked(backend);

beforeEach(() => {
  vi.resetAllMocks();
  mocked.ManualInstallCommand.mockResolvedValue("");
});

/** Draws the screen once the backend has said how the tools are installed. */
async function show(missing: string[], done: () => void = () => {}) {
  render(<SetupScreen missing={missing} done={done} />);
  await act(async () => {});
}

const sentence = () => screen.getByText(/^Mervo uses/).textContent;
const primary = () => screen.getAllByRole("button").at(-1) as HTMLButtonElement;
const skip = () => screen.getByRole("button", { name: "Skip" }) as HTMLButtonElement;

describe("where Mervo installs the tools itself", () => {
  test.for([
    [["ffmpeg"], "Mervo uses ffmpeg to find and play music. Install it now? This can take a few minutes."],
    [
      ["yt-dlp", "ffmpeg"],
      "Mervo uses yt-dlp and ffmpeg to find and play music. Install them now? This can take a few minutes.",
    ],
  ] as const)("with %j missing the sentence reads as it should", async ([missing, text]) => {
    await show([...missing]);
    expect(sentence()).toBe(text);
    expect(screen.getByText(missing.join(" and ")).tagName).toBe("STRONG");
  });

  test("walks Install, Installing…, Try again with the backend's message, and a success completes", async () => {
    const done = vi.fn();
    let fail!: (reason: string) => void;
    mocked.InstallTools.mockReturnValueOnce(new Promise((_, reject) => (fail = reject)));
    await show(["yt-dlp"], done);
    expect(primary().textContent).toBe("Install");
    expect(screen.queryByRole("alert")).toBeNull();

    fireEvent.click(primary());
    expect(primary().textContent).toBe("Installing…");
    expect(primary().disabled && skip().disabled).toBe(true);

    await act(async () => fail("winget isn't available. Install App Installer from the Microsoft Store"));
    expect(primary().textContent).toBe("Try again");
    expect(primary().disabled || skip().disabled).toBe(false);
    expect(screen.getByRole("alert").textContent).toBe(
      "winget isn't available. Install App Installer from the Microsoft Store",
    );
    expect(done).not.toHaveBeenCalled();

    mocked.InstallTools.mockResolvedValueOnce(null);
    await act(async () => fireEvent.click(primary()));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(done).toHaveBeenCalledOnce();
    expect(mocked.InstallTools).toHaveBeenCalledTimes(2);
  });

  test("Skip completes at once and installs nothing", async () => {
    const done = vi.fn();
    await show(["ffmpeg"], done);
    fireEvent.click(skip());
    expect(done).toHaveBeenCalledOnce();
    expect(mocked.InstallTools).not.toHaveBeenCalled();
  });
});

describe("where Mervo has no installer it may run", () => {
  beforeEach(() => mocked.ManualInstallCommand.mockResolvedValue("sudo apt install ffmpeg"));

  test("shows the command for the missing tool only, and offers no install that can't work", async () => {
    await show(["ffmpeg"]);
    expect(sentence()).toBe(
      "Mervo uses ffmpeg to find and play music. Install it with this command in a terminal, then check again.",
    );
    expect(screen.getByText("sudo apt install ffmpeg").tagName).toBe("CODE");
    expect(screen.queryByRole("button", { name: /Install|Try again/ })).toBeNull();
    expect(primary().textContent).toBe("Check again");
  });

  test("the copy button puts the command on the clipboard", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await show(["ffmpeg"]);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Copy command" })));
    expect(writeText).toHaveBeenCalledWith("sudo apt install ffmpeg");
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
  });

  test("Check again says what is still missing, and completes once nothing is", async () => {
    const done = vi.fn();
    await show(["yt-dlp", "ffmpeg"], done);
    mocked.MissingTools.mockResolvedValueOnce(["ffmpeg"]);
    await act(async () => fireEvent.click(primary()));
    expect(screen.getByRole("alert").textContent).toBe("ffmpeg still can't be found.");
    expect(screen.getByText("ffmpeg", { selector: "strong" })).toBeTruthy();
    expect(done).not.toHaveBeenCalled();

    let answer!: (missing: string[]) => void;
    mocked.MissingTools.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    fireEvent.click(primary());
    expect(primary().textContent).toBe("Checking…");
    expect(primary().disabled && skip().disabled).toBe(true);
    await act(async () => answer([]));
    expect(done).toHaveBeenCalledOnce();
    expect(mocked.InstallTools).not.toHaveBeenCalled();
  });
});
