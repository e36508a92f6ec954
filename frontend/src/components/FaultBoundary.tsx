import { Component, type ErrorInfo, type ReactNode } from "react";
import { SecondaryButton } from "./SecondaryButton";

interface FaultBoundaryProps {
  /** Where the fault happened, in the message's words: "this view". */
  place: string;
  children: ReactNode;
}

/** Draws a message in place of its children when drawing them throws, so a
 * fault in one part leaves the rest of the window working instead of
 * blanking all of it. "Try again" draws the children afresh. */
export class FaultBoundary extends Component<FaultBoundaryProps, { fault: unknown }> {
  state = { fault: undefined as unknown };

  static getDerivedStateFromError(fault: unknown) {
    return { fault };
  }

  componentDidCatch(fault: unknown, info: ErrorInfo) {
    console.error(`${this.props.place}:`, fault, info.componentStack);
  }

  render() {
    const { fault } = this.state;
    if (fault === undefined) return this.props.children;
    return (
      <div role="alert" className="grid justify-items-start gap-3 px-10 py-14">
        <p className="font-serif text-3xl tracking-tight">Something went wrong in {this.props.place}.</p>
        <p className="text-sm break-words text-muted-foreground select-text">
          {fault instanceof Error ? fault.message : String(fault)}
        </p>
        <SecondaryButton onClick={() => this.setState({ fault: undefined })} className="-ml-5">
          Try again
        </SecondaryButton>
      </div>
    );
  }
}
