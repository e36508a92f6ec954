import type { LucideIcon } from "lucide-react";
import { cn } from "../components/cn";

interface NavItemProps {
  icon: LucideIcon;
  label: string;
  count?: number;
  active: boolean;
  onClick: () => void;
}

export function NavItem({ icon: Icon, label, count = 0, active, onClick }: NavItemProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-current={active ? "page" : undefined}
      className={cn(
        "flex h-10 w-full items-center gap-3 rounded-full px-3 text-sm transition",
        active ? "bg-white/8 text-white" : "text-muted-foreground hover:bg-white/4 hover:text-white",
      )}
    >
      <Icon aria-hidden size={18} className={cn("shrink-0", active && "text-primary")} />
      <span className="flex-1 truncate text-left">{label}</span>
      {count !== 0 && <span className="text-xs text-muted-foreground tabular-nums">{count}</span>}
    </button>
  );
}
