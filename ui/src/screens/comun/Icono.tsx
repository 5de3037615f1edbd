import type { Destino } from '../../navegacion/permisos';

// The menu's icons as line drawings of our own, so that they look the same on every till
// whatever emoji font it has (many have none).
const trazos: Record<Destino, preact.JSX.Element> = {
  caja: (
    <>
      <path d="M2 3h3l2.5 12h11L21 7H6" />
      <circle cx="9.5" cy="19.5" r="1.5" />
      <circle cx="17" cy="19.5" r="1.5" />
    </>
  ),
  arqueo: (
    <>
      <rect x="2" y="6" width="20" height="12" rx="2" />
      <circle cx="12" cy="12" r="3" />
      <path d="M6 9v.01M18 15v.01" />
    </>
  ),
  clientes: (
    <>
      <circle cx="9" cy="8" r="3.5" />
      <path d="M2.5 20c0-3.6 2.9-6.5 6.5-6.5s6.5 2.9 6.5 6.5" />
      <path d="M17 8.5l1.5 1.5 3-3" />
    </>
  ),
  ganancias: (
    <>
      <path d="M9 3h6l-2 4h-2z" />
      <path d="M11 7c-4 2-7 6-7 9.5C4 19.5 6.5 21 12 21s8-1.5 8-4.5c0-3.5-3-7.5-7-9.5" />
      <path d="M14 11.5c-.5-.7-1.2-1-2-1-1.1 0-2 .6-2 1.5s.9 1.3 2 1.5 2 .6 2 1.5-.9 1.5-2 1.5c-.8 0-1.5-.3-2-1M12 9.5v1M12 16.5v1" />
    </>
  ),
  reporte: (
    <>
      <path d="M3 3v18h18" />
      <rect x="7" y="12" width="3" height="6" />
      <rect x="12" y="8" width="3" height="10" />
      <rect x="17" y="5" width="3" height="13" />
    </>
  ),
  usuarios: (
    <>
      <circle cx="8" cy="8" r="3" />
      <path d="M2 20c0-3.3 2.7-6 6-6s6 2.7 6 6" />
      <circle cx="16.5" cy="7" r="2.5" />
      <path d="M15.5 12.2c.3-.1.7-.2 1-.2 3 0 5.5 2.5 5.5 5.5" />
    </>
  ),
  cuenta: <path d="M4 4h16a1 1 0 0 1 1 1v11a1 1 0 0 1-1 1H9l-5 4v-4H4a1 1 0 0 1-1-1V5a1 1 0 0 1 1-1zM7 9h10M7 12.5h6" />,
  productos: (
    <>
      <path d="M3 12.6V4a1 1 0 0 1 1-1h8.6a1 1 0 0 1 .7.3l7.4 7.4a1 1 0 0 1 0 1.4l-8.6 8.6a1 1 0 0 1-1.4 0l-7.4-7.4a1 1 0 0 1-.3-.7z" />
      <circle cx="8" cy="8" r="1.5" />
    </>
  ),
  promociones: (
    <>
      <rect x="3" y="8" width="18" height="4" rx="1" />
      <path d="M5 12v9h14v-9M12 8v13" />
      <path d="M12 8C10 4 6.5 4 6.5 6.2 6.5 8 10 8 12 8zM12 8c2-4 5.5-4 5.5-1.8C17.5 8 14 8 12 8z" />
    </>
  ),
  compras: (
    <>
      <path d="M1.5 5h12v11h-12zM13.5 9h4l3.5 3.5V16h-7.5" />
      <circle cx="5.5" cy="18" r="2" />
      <circle cx="17.5" cy="18" r="2" />
    </>
  ),
  sugeridos: (
    <>
      <rect x="4" y="2" width="16" height="20" rx="2" />
      <rect x="7" y="5" width="10" height="4" />
      <path d="M8 13h.01M12 13h.01M16 13h.01M8 17h.01M12 17h.01M16 17h.01" />
    </>
  ),
  pagos: (
    <>
      <path d="M5 2h14v20l-2.3-1.5L14.3 22 12 20.5 9.7 22l-2.4-1.5L5 22z" />
      <path d="M8.5 7h7M8.5 11h7M8.5 15h4" />
    </>
  ),
  mermas: (
    <>
      <path d="M3 6h18M8 6V4a1 1 0 0 1 1-1h6a1 1 0 0 1 1 1v2" />
      <path d="M5.5 6l1 14a1 1 0 0 0 1 1h9a1 1 0 0 0 1-1l1-14M10 10.5v6M14 10.5v6" />
    </>
  ),
  inventario: (
    <>
      <rect x="5" y="4" width="14" height="18" rx="2" />
      <rect x="9" y="2" width="6" height="4" rx="1" />
      <path d="M8.5 11l1.5 1.5 3-3M8.5 17h7" />
    </>
  ),
};

export function Icono({ destino }: { destino: Destino }) {
  return (
    <svg
      class="icono"
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width="2"
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {trazos[destino]}
    </svg>
  );
}
