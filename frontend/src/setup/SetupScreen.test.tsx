import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, expect, test, vi } from "vitest";
import * as backend from "../store/backend";
import { SetupScreen } from "./SetupScreen";

vi.mock("../store/backend");
const mocked = vi.mocked(backend);

beforeEach(() => vi.resetAllMocks());

const sentence = () => screen.getByText(/^Mervo uses/).textContent;
const primary = () => screen.getAllByRole("button").at(-1) as HTMLButtonElement;
const skip = () => screen.getByRole("button", { name: "Skip" }) as HTMLButtonElement;

test.for([
  [["ffmpeg"], "Mervo uses ffmpeg to find and play music. Install it now? This can take a few minutes."],
  [["yt-dlp", "ffmpeg"], "Mervo uses yt-dlp and ffmpeg to find and play music. Install them now? This can take a few minutes."],
] as const)("with %j missing the sentence reads as it should", ([missing, text]) => {
  render(<SetupScreen missing={[...missing]} done={() => {}} />);
  expect(sentence()).toBe(text);
  expect(screen.getByText(missing.join(" and ")).tagName).toBe("STRONG");
});

test("walks Install, Installing…, Try again with the backend's message, and a success completes", async () => {
  const done = vi.fn();
  let fail!: (reason: string) => void;
  mocked.InstallTools.mockReturnValueOnce(new Promise((_, reject) => (fail = reject)));
  render(<SetupScreen missing={["yt-dlp"]} done={done} />);
  expect(primary().textContent).toBe("Install");
  expect(screen.queryByRole("alert")).toBeNull();

  fireEvent.click(primary());
  expect(primary().textContent).toBe("Installing…");
  expect(primary().disabled && skip().disabled).toBe(true);

  await act(async () => fail("winget isn't available. Install App Installer from the Microsoft Store"));
  expect(primary().textContent).toBe("Try again");
  expect(primary().disabled || skip().disabled).toBe(false);
  expect(screen.getByRole("alert").textContent).toBe("winget isn't available. Install App Installer from the Microsoft Store");
  expect(done).not.toHaveBeenCalled();

  mocked.InstallTools.mockResolvedValueOnce(null);
  await act(async () => fireEvent.click(primary()));
  expect(screen.queryByRole("alert")).toBeNull();
  expect(done).toHaveBeenCalledOnce();
  expect(mocked.InstallTools).toHaveBeenCalledTimes(2);
});

test("Skip completes at once and installs nothing", () => {
  const done = vi.fn();
  render(<SetupScreen missing={["ffmpeg"]} done={done} />);
  fireEvent.click(skip());
  expect(done).toHaveBeenCalledOnce();
  expect(mocked.InstallTools).not.toHaveBeenCalled();
});
