import { clsx, type ClassValue } from "clsx";
import { twMerge } from "tailwind-merge";

/** Composes class lists; later classes win over conflicting earlier ones, so
 * callers can extend a component's classes. */
export function cn(...inputs: ClassValue[]) {
  return twMerge(clsx(inputs));
}
