import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, expect, test, vi } from "vitest";
import { appStore } from "../store/appStore";
import * as backend from "../store/backend";
import { resetAppStore } from "../test/resetAppStore";
import { UpdateNotice } from "./UpdateNotice";
import { updateLabel, type UpdatePhase } from "./updatePhases";

vi.mock("../store/backend");
const mocked = vi.mocked(backend);

beforeEach(() => {
  vi.resetAllMocks();
  resetAppStore();
  mocked.UpdateServer.mockResolvedValue("https://updates.example.org");
  mocked.OpenURL.mockResolvedValue(null);
});

async function shown(current: string, latest: string) {
  mocked.Version.mockResolvedValue({ current, latest });
  const view = render(<UpdateNotice />);
  await act(async () => {});
  return view;
}

const updateButton = () => screen.getAllByRole("button")[0] as HTMLButtonElement;

test.for([
  ["available", "Update to v0.2.0"],
  ["downloading", "Downloading update…"],
  ["ready", "Restart to apply update"],
  ["failed", "Update failed · download manually"],
] as const)("the %s phase reads %s", ([phase, label]) => {
  expect(updateLabel(phase as UpdatePhase, "0.2.0")).toBe(label);
});

test("shows nothing while the running version is unknown", async () => {
  const { container } = await shown("", "0.2.0");
  expect(container.textContent).toBe("");
});

test.for([
  ["0.1.0", "", "the server is unreachable"],
  ["0.1.0", "0.1.0", "the latest is the running version"],
])("the version line shows when %s against %j: %s", async ([current, latest]) => {
  await shown(current!, latest!);
  expect(screen.getByText(`Version ${current}`)).toBeTruthy();
  expect(screen.getByRole("button", { name: "Check for updates" })).toBeTruthy();
});

test("checking again spins and disables the button until the answer, then offers the update", async () => {
  await shown("0.1.0", "");
  let answer!: (info: { current: string; latest: string }) => void;
  mocked.Version.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
  const check = screen.getByRole("button", { name: "Check for updates" }) as HTMLButtonElement;
  fireEvent.click(check);
  expect(check.disabled).toBe(true);
  expect(check.querySelector("svg")!.getAttribute("class")).toContain("animate-spin");
  await act(async () => answer({ current: "0.1.0", latest: "0.0.9" }));
  // An older version is offered all the same.
  expect(updateButton().textContent).toBe("Update to v0.0.9");
});

test("a download that succeeds leads to the restart", async () => {
  await shown("0.1.0", "0.2.0");
  let downloaded!: () => void;
  mocked.Update.mockReturnValueOnce(new Promise((resolve) => (downloaded = () => resolve(null))));
  fireEvent.click(updateButton());
  expect(updateButton().textContent).toBe("Downloading update…");
  expect(updateButton().disabled).toBe(true);
  expect(updateButton().className).toContain("animate-pulse");
  await act(async () => downloaded());
  expect(updateButton().textContent).toBe("Restart to apply update");
  mocked.Restart.mockResolvedValueOnce(null);
  await act(async () => fireEvent.click(updateButton()));
  expect(mocked.Restart).toHaveBeenCalledOnce();
  expect(appStore.getState().notice).toBeNull();
});

test("a failed download is reported and the button then opens the manual download page", async () => {
  await shown("0.1.0", "0.2.0");
  mocked.Update.mockRejectedValueOnce("download failed: 404 Not Found");
  await act(async () => fireEvent.click(updateButton()));
  expect(appStore.getState().notice).toBe("Update failed: download failed: 404 Not Found");
  expect(updateButton().textContent).toBe("Update failed · download manually");
  expect(updateButton().title).toBe("Opens updates.example.org");
  await act(async () => fireEvent.click(updateButton()));
  expect(mocked.OpenURL).toHaveBeenCalledWith("https://updates.example.org");
  expect(updateButton().textContent).toBe("Update failed · download manually");
});

test("a failed restart is reported and moves to the failed phase", async () => {
  await shown("0.1.0", "0.2.0");
  mocked.Update.mockResolvedValueOnce(null);
  await act(async () => fireEvent.click(updateButton()));
  mocked.Restart.mockRejectedValueOnce("can't start /x/mervo: Permission denied");
  await act(async () => fireEvent.click(updateButton()));
  expect(appStore.getState().notice).toBe("Restart failed: can't start /x/mervo: Permission denied");
  expect(updateButton().textContent).toBe("Update failed · download manually");
});

test.for([
  ["0.1.0", "Mervo is up to date"],
  ["", "Couldn't reach the update server"],
])("a check that finds nothing new against %j says %s for a few seconds", async ([latest, outcome]) => {
  await shown("0.1.0", latest!);
  const status = screen.getByRole("status");
  expect(status.textContent).toBe("Version 0.1.0");
  vi.useFakeTimers();
  try {
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Check for updates" })));
    expect(status.textContent).toBe(outcome);
    act(() => vi.advanceTimersByTime(3999));
    expect(status.textContent).toBe(outcome);
    act(() => vi.advanceTimersByTime(1));
    expect(status.textContent).toBe("Version 0.1.0");
  } finally {
    vi.useRealTimers();
  }
});

test("the manual download's tooltip names the host without its port", async () => {
  mocked.UpdateServer.mockResolvedValue("http://127.0.0.1:8443/");
  await shown("0.1.0", "0.2.0");
  mocked.Update.mockRejectedValueOnce("download failed: 404 Not Found");
  await act(async () => fireEvent.click(updateButton()));
  expect(updateButton().title).toBe("Opens 127.0.0.1");
});

test("when the address could not be asked, the manual download asks again on the press and opens it", async () => {
  mocked.UpdateServer.mockRejectedValueOnce("Failed to fetch");
  await shown("0.1.0", "0.2.0");
  mocked.Update.mockRejectedValueOnce("download failed: 404 Not Found");
  await act(async () => fireEvent.click(updateButton()));
  expect(updateButton().title).toBe("Opens the download page");
  await act(async () => fireEvent.click(updateButton()));
  expect(mocked.OpenURL).toHaveBeenCalledWith("https://updates.example.org");
  expect(updateButton().title).toBe("Opens updates.example.org");
});
